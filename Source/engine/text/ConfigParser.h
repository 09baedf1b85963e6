#pragma once
// ConfigParser: reads a configuration file in the reflected text format into reflected objects.
// The file is a sequence of blocks, each a registered type name followed by a value of that
// type (for a class, its body in braces). Blocks of the requested types fill the caller's
// objects; blocks of other registered types are read and dropped.
//
//   ConfigParser parser("Config/Inventory.txt", &fileSystem);  // throws kj::IOException
//   InventoryConfig config;                                      // carries the defaults
//   parser.parse(&config);                                       // throws kj::ParseError
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"
#include "engine/text/ReflectParser.h"

class ConfigParser : public kj::ReflectParser {
public:
    // Reads the whole file (carriage returns removed) from the file system; the tokenizer is not
    // started. A null path is an empty path.
    ConfigParser(const char* path, kj::FileSystem* fileSystem);
    ~ConfigParser() override;

    // Reads blocks from the current token to the end of the text into an object of type.
    void parse(const kj::RTTIType* type, void* object);

    // Starts on the file's text and fills object from the blocks of T.
    template <class T>
    void parse(T* object)
    {
        setSource(m_path.cStr(), m_text.cStr());
        parse(kj::typeOf<T>(), object);
    }

    // Fills objects[i] from the blocks of types[i]; the caller calls setSource with getPath()
    // and getText() first.
    void parseAll(kj::Array<const kj::RTTIType*>& types, kj::Array<void*> objects);

    const kj::String& getPath() const noexcept { return m_path; }
    const kj::String& getText() const noexcept { return m_text; }

private:
    kj::String m_path;
    kj::String m_text;
};
