/*
 * Makes the reflection parser read an asset or sub-texture handle as a string naming the resource,
 * which is looked up during parsing.
 */
#include "data/ResourceParsers.h"

#include "data/AssetData.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/render/Texture.h"
#include "engine/text/ReflectParser.h"

#include <mutex>

namespace {

template <class T>
void installHandleParser()
{
    kj::ReflectParser::registerCustomParser<kj::Handle<T>>([](kj::ReflectParser& parser, kj::Handle<T>* handle) {
        const kj::String name = parser.parseString();
        // The string is already consumed, so a null handle skips the value without loading
        // anything.
        if (!handle)
            return;
        // A missing resource is an error of the text, at its line.
        try {
            kj::getResource(*handle, name.cStr());
        } catch (const kj::ParseError&) {
            // Rethrown unchanged, keeping its own message and position instead of being wrapped
            // again below.
            throw;
        } catch (const kj::Exception& error) {
            throw parser.makeError(error.what());
        }
    });
}

} // namespace

void installResourceHandleParsers()
{
    // Repeated or concurrent calls register the parsers once.
    static std::once_flag installed;
    std::call_once(installed, [] {
        installHandleParser<AssetData>();
        installHandleParser<kj::SubTexture2D>();
    });
}
