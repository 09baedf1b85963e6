/*
 * Loads a whole text at construction and later walks it block by block, filling caller objects
 * matched by type name. The single-object parse wraps its arguments in arrays and hands them to
 * parseAll, which drives the inherited token reader until the text ends. Both start at the current
 * token, so the source must be set first.
 */
#include "engine/text/ConfigParser.h"

#include "engine/io/Stream.h"

#include <cstring>

ConfigParser::ConfigParser(const char* path, kj::FileSystem* fileSystem) : m_path(path ? path : "")
{
    kj::AutoPtr<kj::InStream> stream = fileSystem->openRead(m_path.cStr());
    m_text = stream->readAllText();
}

ConfigParser::~ConfigParser() = default;

void ConfigParser::parse(const kj::RTTIType* type, void* object)
{
    kj::Array<const kj::RTTIType*> types;
    types.append(type);
    kj::Array<void*> objects;
    objects.append(object);
    parseAll(types, std::move(objects));
}

void ConfigParser::parseAll(kj::Array<const kj::RTTIType*>& types, kj::Array<void*> objects)
{
    kj::Array<bool> seen;
    seen.resize(types.count());
    for (bool& flag : seen)
        flag = false;
    while (getToken().kind != kj::TokenType::EndOfStream) {
        kj::String name = parseIdentifier();
        int32_t match = -1;
        for (int32_t i = 0; i < types.count(); ++i) {
            if (std::strcmp(types[i]->name, name.cStr()) == 0) {
                match = i;
                break;
            }
        }
        if (match >= 0) {
            // With three types and two objects, a block of the third type (index 2) gets null and
            // is read without being stored.
            parseValue(match < objects.count() ? objects[match] : nullptr, types[match]);
            if (seen[match])
                throw makeError(kj::String::format("duplicate config element: %s", types[match]->name).cStr());
            seen[match] = true;
            continue;
        }
        const kj::RTTIType* other = kj::findTypeByName(name.cStr());
        if (!other)
            throw makeError("unknown config element");
        skipValue(other);
    }
}
