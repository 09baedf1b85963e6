/*
 * Builds entity templates from text by recursive descent over the tokenizer inherited from
 * ReflectParser. Control runs from loadLibrary through parseFile, parseTemplate, parseComponent
 * and parseField to parseValue, which picks a reader by the reflected type; the readers call back
 * into parseValue or parseField for nested values. Each step starts at the current token and
 * leaves the tokenizer just behind what it read. Besides the tokenizer, the steps share the
 * nesting depth, the count of enclosing values outside the component, and the scratch buffers.
 * Errors are thrown, so guards and owning locals undo the shared state on the way out.
 */
#include "engine/entity/EntityTemplateParser.h"

#include "engine/text/ParseSupport.h"

#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/entity/Entity.h"
#include "engine/io/Log.h"

#include <cstring>
#include <utility>

namespace kj {

namespace {

using CountGuard = detail::ScopedIncrement;
using detail::MadeObject;

// Leaves the tokenizer on a text of its own when a parse ends, so that no token points into the
// caller's text afterwards.
class SourceReset {
public:
    explicit SourceReset(Tokenizer& tokenizer) : m_tokenizer(tokenizer) {}
    // Runs on a normal return and on a thrown error alike. In loadLibrary the text is a local
    // String, so without this the tokenizer would keep pointing at freed characters.
    ~SourceReset() { m_tokenizer.start(""); }
    SourceReset(const SourceReset&) = delete;
    SourceReset& operator=(const SourceReset&) = delete;

private:
    Tokenizer& m_tokenizer;
};

// Rounds up to a multiple of step by integer division, in 64 bits so that adding step - 1 cannot
// overflow. A size of zero counts as one, so it still gets a step of its own. With step 16: 0
// gives 16, 16 gives 16, 17 gives (17 + 15) / 16 * 16 = 32.
int32_t roundUp(uint32_t size, int32_t step)
{
    int64_t n = size ? int64_t(size) : 1;
    return int32_t((n + step - 1) / step * step);
}

} // namespace

EntityTemplateParser::~EntityTemplateParser() = default;

AutoPtr<EntityTemplateLibrary> EntityTemplateParser::loadLibrary(InStream& stream)
{
    // Owned here until the return, so an error thrown by parseFile also destroys the partly filled
    // library.
    AutoPtr<EntityTemplateLibrary> library(new EntityTemplateLibrary());
    String text = stream.readAllText();
    parseFile(*library, stream.getName().cStr(), text.cStr());
    return library;
}

AutoPtr<EntityTemplateLibrary> EntityTemplateParser::loadLibrary(Array<AutoPtr<InStream>>& streams)
{
    AutoPtr<EntityTemplateLibrary> library(new EntityTemplateLibrary());
    for (AutoPtr<InStream>& stream : streams) {
        // Lives for one round only; parseFile has moved the tokenizer off it by the time it is
        // freed.
        String text = stream->readAllText();
        parseFile(*library, stream->getName().cStr(), text.cStr());
    }
    return library;
}

void EntityTemplateParser::parseFile(EntityTemplateLibrary& library, const char* sourceName, const char* text)
{
    // Set up before the source is, so the reset also happens when setSource throws.
    SourceReset reset(m_tokenizer);
    setSource(sourceName, text);
    // Each round consumes one whole template, up to and including its closing brace. A text
    // without tokens adds nothing and is no error.
    while (m_tokenizer.current.kind != TokenType::EndOfStream) {
        if (m_tokenizer.current.kind != TokenType::Identifier)
            throw makeError("unexpected token inside template file: {token}");
        // A later template of a taken name silently wins its lookups.
        AutoPtr<EntityTemplate> parsed = parseTemplate(library);
        // Checked before the add, so the count can reach the limit but not pass it here.
        if (library.count() >= EntityTemplateLibrary::kMaxTemplates)
            throw makeError(
                String::format("too many templates (at most %d)", int(EntityTemplateLibrary::kMaxTemplates)).cStr());
        // Added only once fully parsed, so a template is not yet in the library while its own
        // bases are looked up and cannot inherit from itself.
        library.add(std::move(parsed));
    }
}

AutoPtr<EntityTemplate> EntityTemplateParser::parseTemplate(EntityTemplateLibrary& library)
{
    String name = parseIdentifier();
    AutoPtr<EntityTemplate> result(new EntityTemplate(name.cStr()));
    if (m_tokenizer.current.kind == TokenType::Less) {
        m_tokenizer.next();
        String structName = parseIdentifier();
        expect(TokenType::Greater);
        const RTTIType* type = findTypeByName(structName.cStr());
        if (!type)
            throw makeError(String::format("unknown entity parameter struct '%s'", structName.cStr()).cStr());
        // Must come before the cast below, which is valid for class types only.
        if (!type->isClass())
            throw makeError(String::format("entity parameter template '%s' must be a struct", structName.cStr()).cStr());
        // Has to be known before the body is read, because parseField resolves "#name" against it.
        result->paramsType = static_cast<const RTTITypeClass*>(type);
    }
    if (m_tokenizer.current.kind == TokenType::Colon) {
        m_tokenizer.next();
        for (;;) {
            String baseName = parseIdentifier();
            const EntityTemplate* base = library.getTemplate(baseName.cStr());
            if (!base)
                throw makeError(String::format("invalid base template %s for %s", baseName.cStr(), name.cStr()).cStr());
            // Bases are merged in the order written and before the body, so the component blocks
            // below can change or remove what was inherited.
            result->inheritFrom(*base);
            if (m_tokenizer.current.kind != TokenType::Comma)
                break;
            m_tokenizer.next();
        }
        // Looks at the total after all bases are merged. Components that the body adds are checked
        // one by one in parseComponent.
        if (result->components.count() > Entity::kMaxComponents)
            throw makeError(String::format("too many components in template %s (an entity holds at most %d)",
                                           name.cStr(), Entity::kMaxComponents)
                                .cStr());
    }
    expect(TokenType::LeftBrace);
    // An empty body is accepted and leaves just the inherited components.
    while (m_tokenizer.current.kind != TokenType::RightBrace) {
        if (m_tokenizer.current.kind != TokenType::Identifier)
            throw makeError("unexpected token inside Entity: {token}");
        String componentName = parseIdentifier();
        parseComponent(*result, componentName);
    }
    // Steps over the closing brace, so that parseFile finds the next template's name or the end of
    // the text.
    m_tokenizer.next();
    return result;
}

// Makes an object of the named type, asks it for its type id, and uses that id to find the
// component in the template or add it. The fields are then written straight into the template's
// prototype, so fields not named in the block keep the values they had.
void EntityTemplateParser::parseComponent(EntityTemplate& entityTemplate, const String& typeName)
{
    expect(TokenType::LeftBrace);
    const RTTIType* found = findTypeByName(typeName.cStr());
    if (!found)
        throw makeError(String::format("got component of unknown type: %s", typeName.cStr()).cStr());
    const RTTITypeClass* componentBase = typeOf<ComponentBase>();
    const RTTITypeClass* type = found->isClass() ? static_cast<const RTTITypeClass*>(found) : nullptr;
    // Stays negative for a non-class type; the test below also takes a negative offset to mean
    // that the type does not derive from ComponentBase.
    const int64_t baseOffset = type ? type->offsetOfBase(componentBase) : -1;
    // ComponentBase itself passes the class test but cannot be made.
    void* made = baseOffset >= 0 && type != componentBase && type->ops.instantiate ? type->ops.instantiate() : nullptr;
    if (!made)
        throw makeError(
            String::format("component %s is invalid type, must be derived from ComponentBase", typeName.cStr()).cStr());
    EntityTemplate::ComponentEntry fresh;
    fresh.type = type;
    // The instance starts at the complete object, while the prototype pointer must address its
    // ComponentBase part. If that base lies at offset 8, the pointer is made + 8.
    fresh.prototype = AutoPtr<ComponentBase>(
        reinterpret_cast<ComponentBase*>(static_cast<unsigned char*>(made) + baseOffset));
    // The id comes from an instance, so one is made even if the template already has this
    // component; in that case the new one is not added.
    const uint32_t typeId = fresh.prototype->getTypeId();

    EntityTemplate::ComponentEntry* entry = entityTemplate.findComponent(typeId);
    if (!entry) {
        // Applies to new components only, so a template that is already full can still change the
        // ones it has.
        if (entityTemplate.components.count() >= Entity::kMaxComponents)
            throw makeError(String::format("too many components in template %s (an entity holds at most %d)",
                                           entityTemplate.name.cStr(), Entity::kMaxComponents)
                                .cStr());
        entry = &entityTemplate.addComponent(fresh);
    }
    // Field offsets count from the start of the whole object, not from its ComponentBase part.
    unsigned char* object = EntityTemplate::objectOf(*entry);
    while (m_tokenizer.current.kind != TokenType::RightBrace) {
        const Token& token = m_tokenizer.current;
        if (token.kind != TokenType::Identifier)
            throw makeError("unexpected token inside Component: {token}");
        String fieldName = parseIdentifier();
        // Tested before the "=" is expected, so REMOVE is never taken as a field name. The return
        // skips markField and onLoaded, since entry and object must not be used once the component
        // is removed.
        if (std::strcmp(fieldName.cStr(), "REMOVE") == 0) {
            entityTemplate.removeComponent(typeId);
            expect(TokenType::RightBrace);
            return;
        }
        expect(TokenType::Assign);
        uint32_t fieldOffset = 0;
        // fieldOffset receives where the class declaring the field lies within the object;
        // parseField adds the field's own offset. A base at 16 with a field at 8 is written at
        // object + 24.
        const RTTIField* field = findFieldByName(type, fieldName.cStr(), fieldName.length(), fieldOffset);
        if (!field)
            throw makeError(String::format("unknown field %s:%s", typeName.cStr(), fieldName.cStr()).cStr());
        parseField(entityTemplate, object + fieldOffset, field);
        // Reached for a value and for a "#" binding alike, as parseField returns normally from
        // both.
        entityTemplate.markField(*entry, field);
    }
    m_tokenizer.next();
    // Runs after the last field of the block, so the hook sees all of the block's plain values. It
    // runs for an empty block too, and again for each later block that names the same component.
    type->ops.onLoaded(object);
}

void EntityTemplateParser::parseField(EntityTemplate& entityTemplate, void* object, const RTTIField* field)
{
    unsigned char* target = static_cast<unsigned char*>(object) + field->offset;
    // Without a "#", the text is an ordinary value and is written at once.
    if (m_tokenizer.current.kind != TokenType::Hash) {
        parseValue(entityTemplate, target, field->type);
        return;
    }
    m_tokenizer.next();
    String paramName = parseIdentifier();
    const RTTITypeClass* params = entityTemplate.paramsType;
    if (!params)
        throw makeError(String::format("template %s references parameters, but doesn't have a params struct defined",
                                       entityTemplate.name.cStr())
                            .cStr());
    const RTTIField* paramField = params->findField(paramName.cStr());
    if (!paramField)
        throw makeError(String::format("invalid parameter %s.%s referenced", params->name, paramName.cStr()).cStr());
    // Compares the type descriptors themselves, so there is no conversion: an integer parameter
    // cannot feed a float field.
    if (paramField->type != field->type)
        throw makeError(String::format("invalid parameter %s.%s type (%s vs %s)", params->name, paramName.cStr(),
                                       paramField->type->name, field->type->name)
                            .cStr());
    // A container element, a pointee or a temporary may move or go away before instantiation.
    if (m_outsideComponent > 0)
        throw makeError(String::format("parameter %s referenced inside a container, pointer or optional value",
                                       paramName.cStr())
                            .cStr());
    // Nothing is written to the field now; the binding records its address inside the prototype
    // together with the parameter field to read from. That address is why the checks above insist
    // on a place that stays put.
    entityTemplate.addBinding(EntityTemplate::ParamBinding{field->type, target, paramField});
}

// Tries the ways to read a value from the most specific to the most general, and the first match
// wins. The order matters: a type with a custom parser never reaches the generic readers, even if
// it is also a class or a container.
void EntityTemplateParser::parseValue(EntityTemplate& entityTemplate, void* object, const RTTIType* type)
{
    CountGuard depth(m_depth);
    // The guard has already counted this value, so a depth of exactly kMaxNestingDepth passes and
    // the next one throws. This bounds the recursion that deeply nested text can cause.
    if (m_depth > kMaxNestingDepth)
        throw makeError(String::format("maximum nesting depth (%d) exceeded!", kMaxNestingDepth).cStr());
    unsigned char* target = static_cast<unsigned char*>(object);

    if (const CustomParser* custom = findCustomParser(type)) {
        (*custom)(*this, target);
        return;
    }
    if (parseBasicValue(target, type))
        return;
    // When this returns false the readers below start from the current token, so it must not have
    // consumed any of the value by then.
    if (type->kind == RTTIKind::Class && parseTupleValue(target, static_cast<const RTTITypeClass*>(type)))
        return;
    // Comes before the switch, so the attribute decides whatever kind the type has.
    if (const auto* optional = type->findAttrib<RTTIAttribSingleValueContainer>()) {
        readOptional(entityTemplate, target, optional);
        return;
    }
    switch (type->kind) {
    case RTTIKind::Pointer:
        readRawPointer(static_cast<const RTTITypePointer*>(type));
        return;
    case RTTIKind::Array:
        readFixedArray(entityTemplate, target, static_cast<const RTTITypeArray*>(type));
        return;
    case RTTIKind::Class:
        // Containers and smart pointers are classes as well, told apart by their attribute. Only a
        // class with none of these is read field by field.
        if (const auto* values = type->findAttrib<RTTIAttribValueContainer>()) {
            readValueContainer(entityTemplate, target, values);
        } else if (const auto* pairs = type->findAttrib<RTTIAttribKeyValueContainer>()) {
            readKeyValueContainer(entityTemplate, target, pairs);
        } else if (const auto* pointer = type->findAttrib<RTTIAttribSmartPtr>()) {
            readSmartPointer(entityTemplate, target, pointer);
        } else {
            readClass(entityTemplate, target, static_cast<const RTTITypeClass*>(type));
        }
        return;
    case RTTIKind::Enum:
        readEnum(target, static_cast<const RTTITypeEnum*>(type));
        return;
    default:
        break;
    }
    throw makeError(String::format("trying to parse unsupported type %s", type->name).cStr());
}

// Fields may come in any order, and those not named keep their present value. Since each goes
// through parseField, "#name" also works in a nested object, as long as that object lies within
// the component.
void EntityTemplateParser::readClass(EntityTemplate& entityTemplate, unsigned char* object, const RTTITypeClass* type)
{
    expect(TokenType::LeftBrace);
    for (;;) {
        const Token& token = m_tokenizer.current;
        if (token.kind == TokenType::RightBrace) {
            m_tokenizer.next();
            return;
        }
        if (token.kind != TokenType::Identifier)
            throw makeError(String::format("unexpected token {token} when parsing type %s", type->name).cStr());
        // Copied before the tokenizer advances, because token refers to the current token and
        // changes with it.
        String name(m_tokenizer.text + token.start, token.length);
        m_tokenizer.next();
        expect(TokenType::Assign);
        uint32_t baseOffset = 0;
        const RTTIField* field = findFieldByName(type, name.cStr(), name.length(), baseOffset);
        if (!field)
            throw ParseError(String::format("field '%s' not found in object '%s'", name.cStr(), type->name));
        parseField(entityTemplate, object + baseOffset, field);
    }
}

void EntityTemplateParser::readFixedArray(EntityTemplate& entityTemplate, unsigned char* object,
                                          const RTTITypeArray* type)
{
    const RTTIType* element = type->elementType;
    expect(TokenType::LeftBracket);
    for (int32_t i = 0; m_tokenizer.current.kind != TokenType::RightBracket; ++i) {
        // Checked before the element is parsed, so nothing is written past the end. With a count
        // of 3, a fourth value arrives with i = 3 and throws.
        if (i >= type->count)
            throw makeError(String::format("maximum array size (%d) exceeded!", type->count).cStr());
        // Elements go to parseValue, not parseField, so an element is not itself read as "#name",
        // though a field of a class element may be. The array lies inside its owner, hence no
        // m_outsideComponent guard here. Elements left out keep their values.
        parseValue(entityTemplate, object + std::size_t(i) * element->size, element);
    }
    m_tokenizer.next();
}

void EntityTemplateParser::readValueContainer(EntityTemplate& entityTemplate, unsigned char* object,
                                              const RTTIAttribValueContainer* attribute)
{
    CountGuard outside(m_outsideComponent);
    const RTTIType* element = attribute->getValueType();
    // The list in the text replaces the present contents, inherited ones included, instead of
    // adding to them.
    attribute->clear(object);
    expect(TokenType::LeftBracket);
    // Each element is appended first and then parsed in place. Its address is asked for anew every
    // round and not kept, since appending may move the earlier elements.
    while (m_tokenizer.current.kind != TokenType::RightBracket)
        parseValue(entityTemplate, attribute->appendDefault(object), element);
    m_tokenizer.next();
}

// Only finds the room; the caller must raise used itself, and lower it again when done.
int32_t EntityTemplateParser::borrowScratch(int32_t size)
{
    for (int32_t i = 0; i < m_scratch.count(); ++i)
        if (int64_t(m_scratch[i].used) + size <= m_scratch[i].bytes.count())
            return i;
    ScratchBuffer buffer;
    // Four times the request, so nested containers of similar width can share the buffer. A
    // request for 48 bytes makes one of 192, with room for three more of that width.
    buffer.bytes.resize(int32_t(int64_t(size) * 4)); // zero-filled
    m_scratch.append(std::move(buffer));
    return m_scratch.count() - 1;
}

void EntityTemplateParser::readKeyValueContainer(EntityTemplate& entityTemplate, unsigned char* object,
                                                 const RTTIAttribKeyValueContainer* attribute)
{
    CountGuard outside(m_outsideComponent);
    const RTTIType* keyType = attribute->getKeyType();
    const RTTIType* valueType = attribute->getValueType();
    attribute->clear(object);
    expect(TokenType::LeftBrace);

    // The key and the value, each aligned, in one stretch of a scratch buffer. The bytes stay put
    // while nested containers borrow more (the list may grow, the buffers do not).
    const int32_t keySpace = roundUp(keyType->size, kScratchAlignment);
    // A 4-byte key and a 24-byte value take 16 + 32 = 48 bytes, with the value at offset 16.
    const int32_t width = keySpace + roundUp(valueType->size, kScratchAlignment);
    // An index and not a reference, because a nested read may append a buffer and move the list's
    // entries.
    const int32_t index = borrowScratch(width);
    unsigned char* key = m_scratch[index].bytes.data() + m_scratch[index].used;
    unsigned char* value = key + keySpace;
    // Raised before any pair is read, so that a container nested in the key or value borrows the
    // bytes behind these.
    m_scratch[index].used += width;

    // Gives the room back and ends the pair being read, also when reading it fails.
    struct Lease {
        EntityTemplateParser& parser;
        int32_t index;
        int32_t width;
        const RTTIType* keyType;
        const RTTIType* valueType;
        unsigned char* key;
        unsigned char* value;
        // True only while both key and value are constructed and not yet destructed.
        bool live = false;

        // Destructs in the reverse order of construction, skipping types without a destruct
        // operation. Clearing live makes a second call harmless, which matters as the destructor
        // calls this again.
        void endPair() noexcept
        {
            if (!live)
                return;
            if (valueType->ops.destruct)
                valueType->ops.destruct(value);
            if (keyType->ops.destruct)
                keyType->ops.destruct(key);
            live = false;
        }
        ~Lease()
        {
            endPair();
            // Nested leases end before the one around them, so used goes up and down like a stack
            // and this subtraction returns exactly the bytes lent.
            parser.m_scratch[index].used -= width;
        }
    } lease{*this, index, width, keyType, valueType, key, value};

    while (m_tokenizer.current.kind != TokenType::RightBrace) {
        // The same room serves every pair, so what the previous one left behind is wiped before
        // new objects are constructed.
        std::memset(key, 0, std::size_t(width));
        keyType->ops.construct(key);
        valueType->ops.construct(value);
        // Set only when both objects exist, as endPair destructs both.
        lease.live = true;
        parseValue(entityTemplate, key, keyType);
        expect(TokenType::Colon);
        parseValue(entityTemplate, value, valueType);
        // The scratch objects are destructed right after this and their bytes reused, so the
        // container must not hold on to these addresses.
        attribute->insert(object, key, value);
        lease.endPair();
    }
    m_tokenizer.next();
}

// An optional has no syntax of its own: the text is simply the held value. It is parsed into a
// temporary first, so a failed read leaves the optional as it was.
void EntityTemplateParser::readOptional(EntityTemplate& entityTemplate, unsigned char* object,
                                        const RTTIAttribSingleValueContainer* attribute)
{
    CountGuard outside(m_outsideComponent);
    const RTTIType* held = attribute->getValueType();
    // A type without an instantiate operation gives a null object here, which is reported as
    // unsupported.
    MadeObject temporary(held->ops.instantiate ? held->ops.instantiate() : nullptr, held->ops.destroy);
    if (!temporary.get())
        throw makeError(String::format("trying to parse unsupported type %s", held->name).cStr());
    parseValue(entityTemplate, temporary.get(), held);
    attribute->setValue(object, temporary.get());
}

void EntityTemplateParser::readRawPointer(const RTTITypePointer* type)
{
    const char* pointee = type->pointeeType->name;
    if (std::strcmp(pointee, "SubTexture2D") == 0) {
        print_message("use Handle<> instead of pointer to SubTexture2D\n");
        return;
    }
    if (std::strcmp(pointee, "TextureCube") == 0) {
        print_message("use Handle<> instead of pointer to TextureCube\n");
        return;
    }
    throw makeError(String::format("pointer to unsupported type %s", pointee).cStr());
}

// Makes an object of type made, fills it from the text and hands it to the smart pointer as a
// pointee. The two types are equal or made derives from pointee; the caller has checked this.
void EntityTemplateParser::readNewObject(EntityTemplate& entityTemplate, unsigned char* pointer,
                                         const RTTIAttribSmartPtr* attribute, const RTTIType* pointee,
                                         const RTTIType* made)
{
    // A type that cannot be made (abstract, no default constructor) cannot hold text.
    MadeObject fresh(made->ops.instantiate ? made->ops.instantiate() : nullptr, made->ops.destroy);
    if (!fresh.get())
        throw makeError(String::format("trying to parse unsupported type %s", made->name).cStr());
    parseValue(entityTemplate, fresh.get(), made);
    // The smart pointer must address the pointee part of the object. If that base lies 8 bytes
    // into the made type, 8 is added; for equal types there is nothing to add.
    int64_t offset = made == pointee ? 0 : static_cast<const RTTITypeClass*>(made)->offsetOfBase(pointee);
    attribute->reset(pointer, fresh.get() + offset, pointee->ops.destroy);
    // Given up only after the smart pointer has taken the object, so an error in parsing still
    // frees it and a success leaves one owner.
    fresh.release();
}

void EntityTemplateParser::readSmartPointer(EntityTemplate& entityTemplate, unsigned char* object,
                                            const RTTIAttribSmartPtr* attribute)
{
    CountGuard outside(m_outsideComponent);
    const RTTIType* pointee = attribute->getValueType();
    // For these the text is the bare value. It has to be handled before the switch, which would
    // take an identifier, such as an enum constant, for a type name.
    if (!pointee->isClass()) {
        readNewObject(entityTemplate, object, attribute, pointee, pointee);
        return;
    }
    const Token& token = m_tokenizer.current;
    switch (token.kind) {
    case TokenType::Identifier: {
        String name = parseIdentifier();
        const RTTIType* named = findTypeByName(name.cStr());
        if (!named || !named->isClass())
            throw makeError(String::format("unknown type '%s' (must be a registered object)", name.cStr()).cStr());
        // The pointee's own name is accepted as well as those of derived classes. readNewObject
        // relies on this check when it computes the base offset.
        if (named != pointee && !static_cast<const RTTITypeClass*>(named)->isDerivedFrom(pointee))
            throw makeError(
                String::format("invalid type '%s' (must be derived from %s)", name.cStr(), pointee->name).cStr());
        readNewObject(entityTemplate, object, attribute, pointee, named);
        return;
    }
    case TokenType::String: {
        const RTTITypeClass* stringType = typeOf<String>();
        // A quoted text makes a String object, so the pointee has to be String or one of its
        // bases.
        if (pointee != stringType && !stringType->isDerivedFrom(pointee))
            throw makeError(String::format("invalid type 'String' (must be derived from %s)", pointee->name).cStr());
        AutoPtr<String> text(new String(parseString()));
        attribute->reset(object, reinterpret_cast<unsigned char*>(text.get()) + stringType->offsetOfBase(pointee),
                         pointee->ops.destroy);
        // The smart pointer owns the string by now; without the detach it would be deleted twice.
        text.detach();
        return;
    }
    // With no type name in front, the object is of the pointee type itself; "[" serves pointees
    // that are read as lists.
    case TokenType::LeftBrace:
    case TokenType::LeftBracket:
        readNewObject(entityTemplate, object, attribute, pointee, pointee);
        return;
    default:
        throw makeError("expecting either '{', '[' or type identifier");
    }
}

} // namespace kj
