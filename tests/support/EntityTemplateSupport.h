#pragma once
// Helpers of the entity template tests and the template fuzz target: parameter structs, a type
// with fields of every kind, nested key/value types that make the parser borrow several scratch
// buffers, and parsing shortcuts.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/ParserSupport.h"
#include "support/ReflectionSupport.h"

#include <string>
#include <vector>

namespace kjtest {

// The parameters of the test templates, of the types of the particle components' fields.
struct SpawnParams {
    float force = 0;
    int32_t count = 0;
    bool enabled = false;
    double precise = 0; // a type no particle field has
};

// Pointers of every kind the template grammar reads, and holders of class values.
struct Holders {
    kj::AutoPtr<kj::String> text;
    kj::SharedPtr<kj::Array<int32_t>> list;
    kj::AutoPtr<kjtest::Shape> shape;
    kjtest::Shape* raw = nullptr;
    kj::Hash<kj::String, kjtest::Base> named;
    kj::Maybe<kjtest::Base> maybeBase;

    ~Holders() { delete raw; }
};

// The parser's kinds and the holders in one value, with the kinds they leave out: a fixed array
// of class values, a hash of hashes and nesting without a bound in the type. A "#" reference
// binds where the value is part of the object and is refused inside containers, pointees and
// optional values.
struct TemplateEverything {
    AllKinds all;
    Holders holders;
    Base bases[2];
    kj::Hash<int32_t, kj::Hash<kj::String, Base>> nested;
    kj::SharedPtr<TemplateEverything> next;
};

// Key/value containers nested six deep, each level's pair wider than the room the buffers of the
// levels above have left, so that every level borrows a new scratch buffer.
struct NestF {
    int32_t value = 0;
};
struct NestE {
    float pad[16384] = {};
    kj::Hash<int32_t, NestF> f;
};
struct NestD {
    float pad[4096] = {};
    kj::Hash<int32_t, NestE> e;
};
struct NestC {
    float pad[1024] = {};
    kj::Hash<int32_t, NestD> d;
};
struct NestB {
    float pad[128] = {};
    kj::Hash<int32_t, NestC> c;
};
struct NestA {
    kj::Hash<int32_t, NestB> b;
};
struct NestTop {
    kj::Hash<kj::String, NestA> a;
    kj::Hash<kj::String, kj::String> names;
};

// A ParseError's message, or "<no error>".
template <class F>
std::string errorOf(F&& run)
{
    try {
        run();
    } catch (const kj::ParseError& error) {
        return error.what();
    }
    return "<no error>";
}

// A memory stream with a name of its own; the text must outlive it.
class NamedTextStream : public kj::MemoryInStream {
public:
    NamedTextStream(const char* name, const std::string& text)
        : kj::MemoryInStream(text.data(), int32_t(text.size())), m_name(name)
    {
    }
    const kj::String& getName() const override { return m_name; }

private:
    kj::String m_name;
};

// A library of one text named "test.txt".
inline kj::AutoPtr<kj::EntityTemplateLibrary> loadText(const std::string& text, const char* name = "test.txt")
{
    NamedTextStream stream(name, text);
    kj::EntityTemplateParser parser;
    return parser.loadLibrary(stream);
}

// The message loading the text gives.
inline std::string loadError(const std::string& text, const char* name = "test.txt")
{
    return errorOf([&] { loadText(text, name); });
}

// The error layout: the file, line n (1-based), the message, the line and carets under the
// token at column, length characters long.
inline std::string located(const std::string& message, const std::string& line, int column, int length,
                           int lineNumber = 1, const char* name = "test.txt")
{
    std::string marker;
    for (int i = 0; i < column && i < int(line.size()); ++i)
        marker += line[std::size_t(i)] == '\t' ? '\t' : ' ';
    for (int i = 0; i < length && column + i < int(line.size()); ++i)
        marker += '^';
    return "Parse error in " + std::string(name) + ":" + std::to_string(lineNumber) + ":\n  " + message + "\n> " +
           line + "\n> " + marker + "\n";
}

// The 2^blocks names made of blocks "Aa" and "BB", which all share one kj::String hash.
inline std::vector<std::string> collidingNames(int blocks)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1 << blocks; ++i) {
        std::string name;
        for (int block = 0; block < blocks; ++block)
            name += (i >> block) & 1 ? "BB" : "Aa";
        names.push_back(name);
    }
    return names;
}

// The prototype of a template's component class, or null.
template <class T>
T* prototypeOf(const kj::EntityTemplate* entityTemplate)
{
    if (!entityTemplate)
        return nullptr;
    const kj::EntityTemplate::ComponentEntry* entry = entityTemplate->findComponent(T::s_typeId);
    return entry ? static_cast<T*>(entry->prototype.get()) : nullptr;
}

// The index of a field of T's own field table.
template <class T>
int fieldIndex(const char* name)
{
    const kj::RTTIFieldList& fields = kj::typeOf<T>()->fields();
    for (int i = 0; i < fields.count(); ++i)
        if (std::string(fields[i].name) == name)
            return i;
    return -1;
}

// The first parameter binding that points outside every prototype of the template, or null.
inline const kj::EntityTemplate::ParamBinding* bindingOutsidePrototypes(const kj::EntityTemplate& entityTemplate)
{
    for (const kj::EntityTemplate::ParamBinding& binding : entityTemplate.bindings) {
        const unsigned char* target = static_cast<const unsigned char*>(binding.target);
        bool inside = false;
        for (const kj::EntityTemplate::ComponentEntry& entry : entityTemplate.components) {
            const unsigned char* start = kj::EntityTemplate::objectOf(entry);
            inside = inside || (target >= start && target < start + entry.type->size);
        }
        if (!inside)
            return &binding;
    }
    return nullptr;
}

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::SpawnParams);
KJ_DECLARE_CLASS(kjtest::Holders);
KJ_DECLARE_CLASS(kjtest::TemplateEverything);
KJ_DECLARE_CLASS(kjtest::NestF);
KJ_DECLARE_CLASS(kjtest::NestE);
KJ_DECLARE_CLASS(kjtest::NestD);
KJ_DECLARE_CLASS(kjtest::NestC);
KJ_DECLARE_CLASS(kjtest::NestB);
KJ_DECLARE_CLASS(kjtest::NestA);
KJ_DECLARE_CLASS(kjtest::NestTop);
