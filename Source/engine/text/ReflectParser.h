#pragma once
// kj::ReflectParser: reads values of reflected types from the reflected text format, walking the
// type objects and storing straight into the destination objects.
//
//   kj::ReflectParser parser;
//   parser.setSource("Config/A.txt", text);       // the text stays the caller's
//   parser.parseValue(&settings, kj::typeOf<Settings>());
//
// Grammar of a value, by its type:
//   i32, u8                  an integer (u8 keeps the low 8 bits)
//   float, double            a float or an integer
//   bool                     true, TRUE, false or FALSE
//   kj::String               a string: "..." or '...' (blank runs made one blank), """...""" or
//                            '''...''' (as written)
//   vectors, Quaternion,     a tuple: ( a, b, c ); Color and RGBA take an optional alpha,
//   Color, RGBA              a Quaternion three angles in degrees
//   fixed array T[N]         [ v v v ] with at most N elements
//   kj::Array<T>             [ v v v ] (replaces the contents)
//   kj::Hash<K,V>            { k : v  k : v } (replaces the contents)
//   kj::AutoPtr / SharedPtr  ClassName { ... } (the class or one derived from it) or { ... }
//   kj::Maybe<T>             a value of T
//   class                    { field = value ... } (names without "m_"; parents' fields too)
//   enum                     a value name
// A type with a custom parser (resource handles, world ids) is read by that parser instead.
//
// Every syntax error is a kj::ParseError whose message shows the source name, the line, the
// source line and carets under the offending token; bytes of the file that are no printable text
// show escaped as "\xHH" (kj::escapeUnprintable). Subclasses (configuration files, entity
// templates) drive the tokenizer themselves through the protected members.
#include "engine/core/Array.h"
#include "engine/core/Exception.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"
#include "engine/text/Tokenizer.h"

#include <cstdint>
#include <functional>

namespace kj {

class ReflectParser : NoCopy {
public:
    // Receives the parser and the object to fill; the object is null when the value is only
    // skipped, and the parser must then consume the value's tokens and store nothing.
    using CustomParser = std::function<void(ReflectParser&, unsigned char*)>;

    // Values nested deeper than this (through pointers, containers and classes) are an error,
    // so hostile text cannot exhaust the stack.
    static constexpr int32_t kMaxNestingDepth = 256;

    ReflectParser() = default;
    virtual ~ReflectParser();

    // Copies the name (null gives an empty name), points the tokenizer at the text and reads
    // its first token. The text must outlive the parse.
    void setSource(const char* name, const char* text);

    // A kj::ParseError for the current token; the caller throws it. "{token}" in the message
    // becomes a description of the token.
    ParseError makeError(const char* message);

    // Consumes the current token if it has that kind, else throws.
    void expect(TokenType kind)
    {
        if (m_tokenizer.current.kind != kind)
            throwExpected(kind);
        m_tokenizer.next();
    }
    // Consumes the current token and returns true if it is an identifier equal to word.
    bool acceptIdentifier(const char* word);

    bool parseBool();
    int32_t parseInt();
    double parseFloat();
    String parseString();
    String parseIdentifier();

    // Fills the object of the given type from the text.
    void parseValue(void* object, const RTTIType* type);
    // Reads a value of the type by the same grammar and stores nothing.
    void skipValue(const RTTIType* type);

    // Adds a custom parser for a type (the newest registration of a type wins). Safe to call
    // while other threads parse.
    static void registerCustomParser(const RTTIType* type, CustomParser parser);
    template <class T, class F>
    static void registerCustomParser(F parser)
    {
        std::function<void(ReflectParser&, T*)> typed(std::move(parser));
        registerCustomParser(typeOf<T>(), [typed](ReflectParser& self, unsigned char* object) {
            typed(self, reinterpret_cast<T*>(object));
        });
    }
    // The newest custom parser of a type, or null.
    static const CustomParser* findCustomParser(const RTTIType* type);

    const String& getSourceName() const noexcept { return m_sourceName; }
    const Token& getToken() const noexcept { return m_tokenizer.current; }
    Tokenizer& getTokenizer() noexcept { return m_tokenizer; }

protected:
    // An enum value name into object (skipped when object is null).
    void readEnum(unsigned char* object, const RTTITypeEnum* type);
    // The field named by text[0 .. length) in the class or its parents, with the offset of the
    // class that declares it inside an object of type; null when none matches.
    static const RTTIField* findFieldByName(const RTTITypeClass* type, const char* name, int32_t length,
                                            uint32_t& baseOffset);
    // Reads a value of a basic type or kj::String (null object: read and drop); false when the
    // type is none of those.
    bool parseBasicValue(void* object, const RTTIType* type);
    // Reads a tuple of an engine value type; false when the type is no tuple type.
    bool parseTupleValue(void* object, const RTTITypeClass* type);

    String m_sourceName;
    Tokenizer m_tokenizer;

private:
    // How the values of a type are read, learnt on the type's first use by this parser.
    enum class Form : uint8_t {
        Int,
        Byte,
        Bool,
        Float,
        Double,
        String,
        Tuple,
        FixedArray,
        Values,
        Pairs,
        Pointer,
        Optional,
        Body,
        Enum,
        Unsupported,
    };
    struct TypeInfo {
        const RTTIType* type;
        const CustomParser* custom; // in the custom-parser table m_customTable
        const RTTIAttrib* attribute; // of a container or pointer
        int32_t firstField;          // of a class body, in m_fields
        int32_t fieldCount;
        int32_t element; // info of the element type, -1 until first needed
        Form form;
    };
    // A field of a class body; names are unique within one class's run of entries.
    struct FieldEntry {
        const char* name; // without "m_"
        int32_t length;
        uint32_t offset; // in an object of the class
        const RTTIType* type;
        int32_t info; // -1 until first needed
    };

    int32_t infoOf(const RTTIType* type);
    int32_t elementInfoOf(int32_t info, const RTTIType* element);
    void refreshCustomParsers(const void* table);
    void readValue(unsigned char* object, int32_t info);
    void readClassBody(unsigned char* object, int32_t info);
    void readFixedArray(unsigned char* object, int32_t info);
    void readValueContainer(unsigned char* object, int32_t info);
    void readKeyValueContainer(unsigned char* object, const RTTIAttribKeyValueContainer* attribute);
    void readSmartPointer(unsigned char* object, const RTTIAttribSmartPtr* attribute);
    void readOptional(unsigned char* object, const RTTIAttribSingleValueContainer* attribute);
    void readNewObject(unsigned char* pointer, const RTTIAttribSmartPtr* attribute, const RTTIType* pointee,
                       const RTTIType* made);
    void readString(String* target);
    [[noreturn]] void throwUnsupported(const RTTIType* type);
    [[noreturn]] void throwExpected(TokenType kind);

    int32_t m_depth = 0;
    const void* m_customTable = nullptr;
    Hash<const RTTIType*, int32_t> m_typeIndex;
    Array<TypeInfo> m_types;
    Array<FieldEntry> m_fields;
};

} // namespace kj
