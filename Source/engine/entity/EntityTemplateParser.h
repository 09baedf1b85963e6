#pragma once
// kj::EntityTemplateParser: reads entity template files into a kj::EntityTemplateLibrary.
//
//   kj::EntityTemplateParser parser;
//   kj::AutoPtr<kj::EntityTemplateLibrary> library = parser.loadLibrary(*stream);
//
// A file is a sequence of templates:
//
//   Name <ParamStruct> : BaseA, BaseB {       // the parameter struct and the bases are optional
//       SomeComponent { field = value  other = #paramField }
//       InheritedComponent { REMOVE }         // "REMOVE" directly before "}" drops the component
//   }
//
// Component names are registered component classes, fields are their reflected members (without
// "m_"), values follow the reflected text format (ReflectParser.h), and "#name" binds a field to
// a field of the same type of the template's parameter struct. Bases must come earlier in the
// load. Any error is a kj::ParseError, and no library reaches the caller.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/io/Stream.h"
#include "engine/text/ReflectParser.h"

#include <cstdint>
#include <type_traits>

namespace kj {

class EntityTemplateParser : public ReflectParser {
public:
    // Room that key/value containers borrow for their key and value while their pairs are read.
    struct ScratchBuffer {
        Array<uint8_t> bytes; // its count is the buffer's size; never resized
        int32_t used = 0;     // bytes lent out at present
    };
    // Pairs take room in steps of this many bytes, each key and value aligned to it.
    static constexpr int32_t kScratchAlignment = 16;

    EntityTemplateParser() = default;
    ~EntityTemplateParser() override;

    // A new library holding the templates of the stream's whole text (carriage returns dropped),
    // with the stream's name as the source name of errors.
    AutoPtr<EntityTemplateLibrary> loadLibrary(InStream& stream);
    // One library for all streams, parsed in order: templates may use those of earlier streams as
    // bases.
    AutoPtr<EntityTemplateLibrary> loadLibrary(Array<AutoPtr<InStream>>& streams);

    // Adds the templates of a text (which must outlive the call) to the library.
    void parseFile(EntityTemplateLibrary& library, const char* sourceName, const char* text);
    // One template at the current token; bases are looked up in the library.
    AutoPtr<EntityTemplate> parseTemplate(EntityTemplateLibrary& library);

    // One component body ("{" ... "}") after its type name.
    virtual void parseComponent(EntityTemplate& entityTemplate, const String& typeName);
    // The value of one assignment (a value, or "#" and a parameter name) into the field of object.
    virtual void parseField(EntityTemplate& entityTemplate, void* object, const RTTIField* field);
    // One value of the type into object.
    virtual void parseValue(EntityTemplate& entityTemplate, void* object, const RTTIType* type);
    using ReflectParser::parseValue;

    const Array<ScratchBuffer>& scratchBuffers() const noexcept { return m_scratch; }

protected:
    // Growing the list moves only the buffers' headers, never their bytes, which nested reads
    // may be holding.
    static_assert(std::is_nothrow_move_constructible_v<ScratchBuffer>);
    Array<ScratchBuffer> m_scratch;

private:
    // Lends size bytes from the first buffer with room (appending one when none has it);
    // returns the buffer's index.
    int32_t borrowScratch(int32_t size);
    void readClass(EntityTemplate& entityTemplate, unsigned char* object, const RTTITypeClass* type);
    void readFixedArray(EntityTemplate& entityTemplate, unsigned char* object, const RTTITypeArray* type);
    void readValueContainer(EntityTemplate& entityTemplate, unsigned char* object,
                            const RTTIAttribValueContainer* attribute);
    void readKeyValueContainer(EntityTemplate& entityTemplate, unsigned char* object,
                               const RTTIAttribKeyValueContainer* attribute);
    void readOptional(EntityTemplate& entityTemplate, unsigned char* object,
                      const RTTIAttribSingleValueContainer* attribute);
    void readSmartPointer(EntityTemplate& entityTemplate, unsigned char* object, const RTTIAttribSmartPtr* attribute);
    void readNewObject(EntityTemplate& entityTemplate, unsigned char* pointer, const RTTIAttribSmartPtr* attribute,
                       const RTTIType* pointee, const RTTIType* made);
    void readRawPointer(const RTTITypePointer* type);

    int32_t m_depth = 0;
    // Above zero while the value being read lives outside the component itself (in a
    // container, a pointee or a temporary), where a "#" binding would not stay valid.
    int32_t m_outsideComponent = 0;
};

} // namespace kj
