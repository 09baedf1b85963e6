/*
 * Turns tokens into values of reflected types, writing into memory found through type descriptions
 * and field offsets. A public call such as parseValue asks infoOf for the type's entry in m_types,
 * and readValue dispatches on that entry's form to a reader, which calls readValue again for
 * nested parts. Entries refer to one another by index, because the lists grow while values are
 * being read. A null object takes the same path and stores nothing, which is how values are
 * skipped. Errors leave as exceptions, so scope helpers undo the depth count and destroy half-read
 * objects.
 */
#include "engine/text/ReflectParser.h"

#include "engine/text/ParseSupport.h"

#include "engine/core/Hash.h"
#include "engine/core/Memory.h"
#include "engine/math/Quaternion.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace kj {

// Custom parsers: a table that is never changed once published. A registration copies the
// newest table, adds its entry and publishes the copy, so readers take no lock. Every table
// lives until exit (there are only a few registrations).
namespace {

using CustomParserTable = Hash<const RTTIType*, ReflectParser::CustomParser>;

// The newest table, read without a lock.
std::atomic<const CustomParserTable*> g_customParsers{nullptr};

struct CustomParserRegistry {
    std::mutex mutex;
    Array<CustomParserTable*> tables;

    ~CustomParserRegistry()
    {
        // Cleared before the tables are deleted, so a load after this point finds no table instead
        // of a deleted one.
        g_customParsers.store(nullptr);
        for (CustomParserTable* table : tables)
            delete table;
    }
};

CustomParserRegistry& customParsers()
{
    static CustomParserRegistry registry;
    return registry;
}

using detail::MadeObject;
using DepthGuard = detail::ScopedIncrement;

// The key and value buffers of one key/value container, reused for every pair.
class PairBuffers {
public:
    PairBuffers(const RTTIType* keyType, const RTTIType* valueType) : m_keyType(keyType), m_valueType(valueType)
    {
        m_key = static_cast<unsigned char*>(allocate(keyType->size ? keyType->size : 1));
        try {
            m_value = static_cast<unsigned char*>(allocate(valueType->size ? valueType->size : 1));
        } catch (...) {
            // The destructor does not run when a constructor throws, so the key buffer must be
            // freed here if the value buffer cannot be had.
            deallocate(m_key);
            throw;
        }
        std::memset(m_key, 0, keyType->size);
        std::memset(m_value, 0, valueType->size);
    }
    ~PairBuffers()
    {
        destructPair();
        deallocate(m_key);
        deallocate(m_value);
    }
    PairBuffers(const PairBuffers&) = delete;
    PairBuffers& operator=(const PairBuffers&) = delete;

    // Each flag is raised only after its construct call returns. If constructing the value throws,
    // only the key is marked live and the destructor destroys just that.
    void constructPair()
    {
        m_keyType->ops.construct(m_key);
        m_keyLive = true;
        m_valueType->ops.construct(m_value);
        m_valueLive = true;
    }
    // The flags drop here, so a second call, such as the one from the destructor after a normal
    // loop, finds nothing live.
    void destructPair()
    {
        if (m_valueLive && m_valueType->ops.destruct)
            m_valueType->ops.destruct(m_value);
        m_valueLive = false;
        if (m_keyLive && m_keyType->ops.destruct)
            m_keyType->ops.destruct(m_key);
        m_keyLive = false;
    }
    unsigned char* key() const noexcept { return m_key; }
    unsigned char* value() const noexcept { return m_value; }

private:
    const RTTIType* m_keyType;
    const RTTIType* m_valueType;
    unsigned char* m_key = nullptr;
    unsigned char* m_value = nullptr;
    bool m_keyLive = false;
    bool m_valueLive = false;
};

// The basic types with a text form.
struct BasicTypes {
    const RTTIType* i32 = typeOf<int32_t>();
    const RTTIType* u8 = typeOf<uint8_t>();
    const RTTIType* boolean = typeOf<bool>();
    const RTTIType* f32 = typeOf<float>();
    const RTTIType* f64 = typeOf<double>();
    const RTTIType* string = typeOf<String>();
};

const BasicTypes& basicTypes()
{
    static const BasicTypes types;
    return types;
}

// The engine value types written as tuples, recognised by their type names.
enum class TupleKind { None, Vector, Quaternion, Color, Rgba };

// Recognises a tuple type by name and then checks its layout, since the tuple reader stores
// components by field index. The fields must match the count in number and share one accepted
// element type. A class called Vector3 with two fields yields None, and infoOf goes on to its
// other forms. componentCount is written only on success.
TupleKind tupleKindOf(const RTTITypeClass* type, int32_t& componentCount)
{
    const char* name = type->name;
    if (!name || !type->ops.isPlain)
        return TupleKind::None;
    TupleKind kind = TupleKind::None;
    int32_t count = 0;
    switch (name[0]) {
    case 'V':
        // 'Vector3' has '3' at index 6 and the terminator at index 7, so count is '3' - '0' = 3.
        // 'Vector5' and 'Vector3d' are refused.
        if (std::strncmp(name, "Vector", 6) == 0 && name[6] >= '2' && name[6] <= '4' && name[7] == 0) {
            kind = TupleKind::Vector;
            count = name[6] - '0';
        }
        break;
    case 'Q':
        if (std::strcmp(name, "Quaternion") == 0) {
            kind = TupleKind::Quaternion;
            count = 4;
        }
        break;
    case 'C':
        if (std::strcmp(name, "Color") == 0) {
            kind = TupleKind::Color;
            count = 4;
        }
        break;
    case 'R':
        if (std::strcmp(name, "RGBA") == 0) {
            kind = TupleKind::Rgba;
            count = 4;
        }
        break;
    default:
        break;
    }
    if (kind == TupleKind::None || type->fields().count() != count)
        return TupleKind::None;
    // Vectors of float, int, double or bool; colours and quaternions of float; RGBA of u8.
    const BasicTypes& basic = basicTypes();
    const RTTIType* element = type->fields()[0].type;
    for (const RTTIField& field : type->fields())
        if (field.type != element)
            return TupleKind::None;
    bool known = false;
    switch (kind) {
    case TupleKind::Vector:
        known = element == basic.f32 || element == basic.i32 || element == basic.f64 || element == basic.boolean;
        break;
    case TupleKind::Rgba:
        known = element == basic.u8;
        break;
    default:
        known = element == basic.f32;
        break;
    }
    if (!known)
        return TupleKind::None;
    componentCount = count;
    return kind;
}

// A quaternion written as three angles in degrees, about X, Y and Z.
void storeQuaternionFromDegrees(unsigned char* object, const RTTITypeClass* type, float ax, float ay, float az)
{
    // The factor is pi / 180, so 90 degrees becomes about 1.5708. The results go into the first
    // four fields in the order x, y, z, w; tupleKindOf has already established that there are four
    // floats.
    const float toRadians = 0.017453292f;
    Quaternion q = Quaternion::fromEulerAngles(ax * toRadians, ay * toRadians, az * toRadians);
    const float components[4] = {q.x, q.y, q.z, q.w};
    const RTTIFieldList& fields = type->fields();
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(object + fields[i].offset, &components[i], 4);
}

// Drops a character that the format's length limit cut short at the end of the text.
void dropCutCharacter(String& text)
{
    // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last UTF-8 character.
    // If the text ends in E2 82, two bytes of a three-byte character, start ends at E2 and both
    // bytes go. With E2 82 AC the character is whole and the text stays as it is.
    const int32_t end = text.length();
    int32_t start = end;
    while (start > 0 && end - start < 3 && (uint8_t(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0 && uint8_t(text[start - 1]) >= 0xC0) {
        --start;
        if (printableCharLength(text.cStr() + start, end - start) != end - start)
            text.resize(start);
    }
}

} // namespace

ReflectParser::~ReflectParser() = default;

// The copy is filled while only this thread knows it, and the release store pairs with the acquire
// loads in the readers. The mutex keeps two registrations from copying the same table and losing
// one of the entries.
void ReflectParser::registerCustomParser(const RTTIType* type, CustomParser parser)
{
    CustomParserRegistry& registry = customParsers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const CustomParserTable* newest = g_customParsers.load(std::memory_order_acquire);
    CustomParserTable* table = newest ? new CustomParserTable(*newest) : new CustomParserTable();
    try {
        registry.tables.append(table);
    } catch (...) {
        delete table;
        throw;
    }
    table->insert(type, std::move(parser));
    g_customParsers.store(table, std::memory_order_release);
}

const ReflectParser::CustomParser* ReflectParser::findCustomParser(const RTTIType* type)
{
    const CustomParserTable* table = g_customParsers.load(std::memory_order_acquire);
    if (!table || table->isEmpty())
        return nullptr;
    return table->find(type);
}

// Puts the parser at the start of a new text. The depth is reset, but type entries learned so far
// are kept, so a parser used for several texts describes each type once.
void ReflectParser::setSource(const char* name, const char* text)
{
    m_sourceName = name ? name : "";
    m_depth = 0;
    m_tokenizer.start(text);
}

// Returns the exception for the caller to throw. Position and marker come from the token that is
// current at the call, so moving the tokenizer first makes the error point further on. A null
// message leaves its line empty.
ParseError ReflectParser::makeError(const char* message)
{
    const Token& token = m_tokenizer.current;
    String sourceLine = m_tokenizer.getLine(token.line);
    // The line as it shows (kj::escapeUnprintable) and under it blanks (tabs where the line has
    // them) up to the token, then one caret per shown character of the token's bytes, never past
    // the end of the line; an escaped byte takes the four characters of its escape.
    Array<char> shown;
    Array<char> marker;
    const char* source = sourceLine.cStr();
    const int32_t lineLength = sourceLine.length();
    const int32_t column = token.column < 0 ? 0 : token.column;
    const int64_t tokenEnd = int64_t(column) + (token.length < 0 ? 0 : token.length);
    shown.reserve(lineLength + 1);
    marker.reserve(lineLength + 1);
    for (int32_t i = 0; i < lineLength;) {
        const int32_t count = printableCharLength(source + i, lineLength - i);
        // A count of 0 still has to move on by one byte, or the loop would never end.
        const int32_t bytes = count > 0 ? count : 1;
        const int32_t width = count > 0 ? 1 : 4;
        if (count > 0)
            detail::appendChars(shown, source + i, count);
        else
            shown.append(escapeUnprintable(source + i, 1).cStr());
        for (int32_t at = i; at < i + bytes; ++at) {
            const char mark = at < column ? (source[at] == '\t' ? '\t' : ' ') : at < tokenEnd ? '^' : 0;
            for (int32_t k = 0; mark && k < width; ++k)
                marker.append(mark);
        }
        i += bytes;
    }
    shown.append('\0');
    marker.append('\0');

    const String name = escapeUnprintable(m_sourceName.cStr(), m_sourceName.length());
    const String said = message ? escapeUnprintable(message, int32_t(std::strlen(message))) : String();
    String text = String::format("Parse error in %s:%d:\n  %s\n> %s\n> %s\n", name.cStr(), token.line + 1, said.cStr(),
                                 shown.data(), marker.data());
    if (text.length() == String::kFormatBufferSize - 1)
        dropCutCharacter(text);
    // Filled in after formatting, so the token's text does not count against the length limit of
    // the format call above.
    if (message && std::strstr(message, "{token}")) {
        String tokenText = m_tokenizer.getText(token);
        tokenText = escapeUnprintable(tokenText.cStr(), tokenText.length());
        String description = token.kind == TokenType::Identifier ? String::format("identifier '%s'", tokenText.cStr())
                                                                 : String::format("'%s'", tokenText.cStr());
        text.replaceFirst("{token}", description.cStr());
    }
    return ParseError(text);
}

void ReflectParser::throwExpected(TokenType kind)
{
    throw makeError(String::format("expecting token '%s', got {token}", getTokenTypeName(kind)).cStr());
}

bool ReflectParser::acceptIdentifier(const char* word)
{
    if (!m_tokenizer.currentIs(word, int32_t(std::strlen(word))))
        return false;
    m_tokenizer.next();
    return true;
}

bool ReflectParser::parseBool()
{
    bool value;
    if (m_tokenizer.currentIs("true", 4) || m_tokenizer.currentIs("TRUE", 4))
        value = true;
    else if (m_tokenizer.currentIs("false", 5) || m_tokenizer.currentIs("FALSE", 5))
        value = false;
    else
        throw makeError("expecting boolean value, got {token}");
    m_tokenizer.next();
    return value;
}

int32_t ReflectParser::parseInt()
{
    if (m_tokenizer.current.kind != TokenType::Integer)
        throw makeError("expecting integer literal, got {token}");
    int32_t value = m_tokenizer.current.value.asInt;
    m_tokenizer.next();
    return value;
}

double ReflectParser::parseFloat()
{
    double value;
    if (m_tokenizer.current.kind == TokenType::Float)
        value = m_tokenizer.current.value.asFloat;
    else if (m_tokenizer.current.kind == TokenType::Integer)
        value = double(m_tokenizer.current.value.asInt);
    else
        throw makeError("expecting float literal, got {token}");
    m_tokenizer.next();
    return value;
}

String ReflectParser::parseString()
{
    if (m_tokenizer.current.kind != TokenType::String)
        throw makeError("expecting string literal, got {token}");
    String value = m_tokenizer.getText(m_tokenizer.current);
    m_tokenizer.next();
    return value;
}

String ReflectParser::parseIdentifier()
{
    const Token& token = m_tokenizer.current;
    if (token.kind != TokenType::Identifier)
        throw makeError("expecting identifier, got {token}");
    // token is a reference to the current token and changes with next(), so the name has to be
    // copied before that call.
    String value(m_tokenizer.text + token.start, token.length);
    m_tokenizer.next();
    return value;
}

void ReflectParser::parseValue(void* object, const RTTIType* type)
{
    readValue(static_cast<unsigned char*>(object), infoOf(type));
}

// A skipped value is still read in full: wrong syntax, an unknown field or an undeclared enum name
// throws here as it would when storing.
void ReflectParser::skipValue(const RTTIType* type)
{
    readValue(nullptr, infoOf(type));
}

// Searches the class first and then its parents, so a derived field hides a parent's field of the
// same name. baseOffset gets the distance to the part that declares the field, without the field's
// own offset: with the parent part at 8 and the field at 4 in it, baseOffset is 8 and the field
// lies at 12.
const RTTIField* ReflectParser::findFieldByName(const RTTITypeClass* type, const char* name, int32_t length,
                                                uint32_t& baseOffset)
{
    uint32_t offset = 0;
    for (const RTTITypeClass* owner = type; owner; owner = owner->parent) {
        for (const RTTIField& field : owner->fields()) {
            const char* declared = field.name;
            if (declared[0] == 'm' && declared[1] == '_')
                declared += 2;
            // name need not be terminated at length, so the declared name must also end there:
            // 'speed' does not match a field 'speedMax'.
            if (declared[0] == name[0] && std::strncmp(declared, name, std::size_t(length)) == 0 &&
                declared[length] == 0) {
                baseOffset = offset;
                return &field;
            }
        }
        offset += owner->parentOffset;
    }
    return nullptr;
}

void ReflectParser::readString(String* target)
{
    const Token& token = m_tokenizer.current;
    if (token.kind != TokenType::String)
        throw makeError("expecting string literal, got {token}");
    if (target)
        *target = m_tokenizer.getText(token);
    m_tokenizer.next();
}

// Serves callers that have only a type at hand, such as the tuple reader; readValue works from the
// stored form instead. False means the type is not one of these six, and no token was consumed.
bool ReflectParser::parseBasicValue(void* object, const RTTIType* type)
{
    const BasicTypes& basic = basicTypes();
    if (type == basic.i32) {
        int32_t value = parseInt();
        if (object)
            std::memcpy(object, &value, 4);
    } else if (type == basic.f32) {
        float value = float(parseFloat());
        if (object)
            std::memcpy(object, &value, 4);
    } else if (type == basic.string) {
        readString(static_cast<String*>(object));
    } else if (type == basic.boolean) {
        bool value = parseBool();
        if (object)
            *static_cast<bool*>(object) = value;
    } else if (type == basic.u8) {
        // Integers outside 0 to 255 wrap instead of failing: 300 (0x12C) becomes 44 and -1 becomes
        // 255.
        uint8_t value = uint8_t(parseInt() & 0xFF);
        if (object)
            *static_cast<uint8_t*>(object) = value;
    } else if (type == basic.f64) {
        double value = parseFloat();
        if (object)
            std::memcpy(object, &value, 8);
    } else {
        return false;
    }
    return true;
}

bool ReflectParser::parseTupleValue(void* object, const RTTITypeClass* type)
{
    int32_t count = 0;
    TupleKind kind = tupleKindOf(type, count);
    if (kind == TupleKind::None)
        return false;
    unsigned char* base = static_cast<unsigned char*>(object);
    const RTTIFieldList& fields = type->fields();
    // Color and RGBA may leave out their alpha; a Quaternion may be three angles.
    const int32_t minimum = kind == TupleKind::Vector ? count : 3;
    expect(TokenType::LeftParen);
    int32_t read = 0;
    double angles[3] = {};
    for (; read < count; ++read) {
        if (read > 0) {
            // A vector's minimum equals its count, so only colours and quaternions can stop early.
            // For '(1, 2, 3)' as a Color, read is 3 when the ')' shows up, the loop stops and the
            // alpha is set below.
            if (read >= minimum && m_tokenizer.current.kind == TokenType::RightParen)
                break;
            expect(TokenType::Comma);
        }
        const RTTIField& field = fields[read];
        if (kind == TupleKind::Quaternion && read < 3) {
            // Kept until the count is known: three values are angles, four are x, y, z, w.
            angles[read] = parseFloat();
            continue;
        }
        if (!parseBasicValue(base ? base + field.offset : nullptr, field.type))
            throwUnsupported(field.type);
    }
    expect(TokenType::RightParen);
    // From here on base is used without a null test, so a skipped tuple leaves now.
    if (!base)
        return true;
    if (kind == TupleKind::Quaternion) {
        if (read == 3) {
            storeQuaternionFromDegrees(base, type, float(angles[0]), float(angles[1]), float(angles[2]));
        } else {
            // The fourth component was already stored by parseBasicValue in the loop, so only the
            // first three remain.
            for (int32_t i = 0; i < 3; ++i) {
                float value = float(angles[i]);
                std::memcpy(base + fields[i].offset, &value, 4);
            }
        }
    } else if (read == 3 && kind != TupleKind::Vector) {
        // The omitted alpha is opaque.
        const RTTIField& alpha = fields[3];
        if (kind == TupleKind::Rgba) {
            base[alpha.offset] = 255;
        } else {
            float one = 1.0f;
            std::memcpy(base + alpha.offset, &one, 4);
        }
    }
    return true;
}

void ReflectParser::throwUnsupported(const RTTIType* type)
{
    throw makeError(String::format("trying to parse unsupported type %s", type->name).cStr());
}

// Returns the index of the type's entry, building it on first use. Field types are not resolved
// here: their entries start at -1 and are filled in when first read, so a class holding a
// container of itself does not recurse. Callers keep the index because a reference may dangle when
// the list grows.
int32_t ReflectParser::infoOf(const RTTIType* type)
{
    if (const int32_t* known = m_typeIndex.find(type))
        return *known;
    // A class's fields form one unbroken run in m_fields from firstField on, because no other
    // type's fields are added before the run is complete.
    TypeInfo info{type, nullptr, nullptr, m_fields.count(), 0, -1, Form::Unsupported};
    if (const CustomParserTable* table = static_cast<const CustomParserTable*>(m_customTable))
        info.custom = table->find(type);
    const BasicTypes& basic = basicTypes();
    int32_t tupleCount = 0;
    switch (type->kind) {
    case RTTIKind::Basic:
        if (type == basic.i32)
            info.form = Form::Int;
        else if (type == basic.u8)
            info.form = Form::Byte;
        else if (type == basic.boolean)
            info.form = Form::Bool;
        else if (type == basic.f32)
            info.form = Form::Float;
        else if (type == basic.f64)
            info.form = Form::Double;
        break;
    case RTTIKind::Class: {
        const RTTITypeClass* classType = static_cast<const RTTITypeClass*>(type);
        // The order of these tests matters: String and the tuples are classes too and must be
        // caught before the last branch would treat them as field lists.
        if (type == basic.string) {
            info.form = Form::String;
        } else if (tupleKindOf(classType, tupleCount) != TupleKind::None) {
            info.form = Form::Tuple;
        } else if (const auto* values = type->findAttrib<RTTIAttribValueContainer>()) {
            // The form tells readValue which attribute class to cast the stored pointer to, so the
            // two are set together.
            info.form = Form::Values;
            info.attribute = values;
        } else if (const auto* pairs = type->findAttrib<RTTIAttribKeyValueContainer>()) {
            info.form = Form::Pairs;
            info.attribute = pairs;
        } else if (const auto* pointer = type->findAttrib<RTTIAttribSmartPtr>()) {
            info.form = Form::Pointer;
            info.attribute = pointer;
        } else if (const auto* optional = type->findAttrib<RTTIAttribSingleValueContainer>()) {
            info.form = Form::Optional;
            info.attribute = optional;
        } else {
            info.form = Form::Body;
            // Grows by each parent's offset, so entries hold offsets from the whole object. With a
            // parent at 16 and its own parent at 8 inside it, a field at 4 in the latter is listed
            // at 16 + 8 + 4 = 28.
            uint32_t offset = 0;
            for (const RTTITypeClass* owner = classType; owner; owner = owner->parent) {
                for (const RTTIField& field : owner->fields()) {
                    const char* name = field.name;
                    // The text uses names without this prefix: 'm_speed' is written 'speed'.
                    if (name[0] == 'm' && name[1] == '_')
                        name += 2;
                    // A name already listed (a parent's field of the same name) is never found.
                    int32_t length = int32_t(std::strlen(name));
                    bool shadowed = false;
                    for (int32_t i = info.firstField; i < m_fields.count() && !shadowed; ++i)
                        shadowed = m_fields[i].length == length &&
                                   std::memcmp(m_fields[i].name, name, std::size_t(length)) == 0;
                    if (!shadowed)
                        m_fields.append(FieldEntry{name, length, offset + field.offset, field.type, -1});
                }
                offset += owner->parentOffset;
            }
            info.fieldCount = m_fields.count() - info.firstField;
        }
        break;
    }
    case RTTIKind::Array:
        info.form = Form::FixedArray;
        break;
    case RTTIKind::Enum:
        info.form = Form::Enum;
        break;
    // Other kinds, and basic types not listed above, keep the unsupported form. That is not yet an
    // error, since a custom parser may handle the type; readValue throws only if none does.
    default:
        break;
    }
    int32_t index = m_types.count();
    m_types.append(info);
    m_typeIndex.insert(type, index);
    return index;
}

// Caches the element's index in the container's own entry, so a later read needs no search by
// type. The entry is fetched anew after infoOf, which may have appended to m_types and moved it.
int32_t ReflectParser::elementInfoOf(int32_t info, const RTTIType* element)
{
    int32_t known = m_types[info].element;
    if (known >= 0)
        return known;
    known = infoOf(element);
    m_types[info].element = known;
    return known;
}

// Updates all entries at once, so readValue has to compare only one table pointer per value to
// know that they are current.
void ReflectParser::refreshCustomParsers(const void* table)
{
    m_customTable = table;
    const CustomParserTable* parsers = static_cast<const CustomParserTable*>(table);
    for (TypeInfo& info : m_types)
        info.custom = parsers ? parsers->find(info.type) : nullptr;
}

// Nested values recurse through here. The guard raises m_depth for the length of the call and
// lowers it on an exception too; the outermost value has depth 1, and depth kMaxNestingDepth is
// still allowed. The limit keeps deeply nested text from exhausting the stack.
void ReflectParser::readValue(unsigned char* object, int32_t index)
{
    DepthGuard depth(m_depth);
    if (m_depth > kMaxNestingDepth)
        throw makeError(String::format("maximum nesting depth (%d) exceeded!", kMaxNestingDepth).cStr());

    // A custom parser registered since the last value is seen at once.
    const void* table = g_customParsers.load(std::memory_order_acquire);
    if (table != m_customTable)
        refreshCustomParsers(table);
    // This reference holds only until a nested read, which may grow m_types. The readers therefore
    // get an index or a copied pointer, and info is not touched after they are called.
    const TypeInfo& info = m_types[index];
    // A custom parser takes precedence over the built-in form. It gets a null object when the
    // value is being skipped and must then consume the text without storing. The pointer outlasts
    // any registration made during the call, because old tables are kept.
    if (info.custom) {
        const CustomParser* custom = info.custom;
        (*custom)(*this, object);
        return;
    }
    const RTTIType* type = info.type;
    switch (info.form) {
    case Form::Int: {
        int32_t value = parseInt();
        if (object)
            std::memcpy(object, &value, 4);
        return;
    }
    case Form::Float: {
        float value = float(parseFloat());
        if (object)
            std::memcpy(object, &value, 4);
        return;
    }
    case Form::Double: {
        double value = parseFloat();
        if (object)
            std::memcpy(object, &value, 8);
        return;
    }
    case Form::Bool: {
        bool value = parseBool();
        if (object)
            *reinterpret_cast<bool*>(object) = value;
        return;
    }
    case Form::Byte: {
        uint8_t value = uint8_t(parseInt() & 0xFF);
        if (object)
            *object = value;
        return;
    }
    case Form::String:
        readString(reinterpret_cast<String*>(object));
        return;
    case Form::Tuple:
        parseTupleValue(object, static_cast<const RTTITypeClass*>(type));
        return;
    case Form::FixedArray:
        readFixedArray(object, index);
        return;
    case Form::Values:
        readValueContainer(object, index);
        return;
    case Form::Pairs:
        readKeyValueContainer(object, static_cast<const RTTIAttribKeyValueContainer*>(info.attribute));
        return;
    case Form::Pointer:
        readSmartPointer(object, static_cast<const RTTIAttribSmartPtr*>(info.attribute));
        return;
    case Form::Optional:
        readOptional(object, static_cast<const RTTIAttribSingleValueContainer*>(info.attribute));
        return;
    case Form::Body:
        readClassBody(object, index);
        return;
    case Form::Enum:
        readEnum(object, static_cast<const RTTITypeEnum*>(type));
        return;
    case Form::Unsupported:
        break;
    }
    throwUnsupported(type);
}

// Reads '{ name = value ... }' with no separator between fields. Fields that the text leaves out
// are not touched, so an object keeps the values it came with. Entries are reached by index each
// time, because a nested read may move both lists.
void ReflectParser::readClassBody(unsigned char* object, int32_t index)
{
    expect(TokenType::LeftBrace);
    const int32_t firstField = m_types[index].firstField;
    const int32_t fieldCount = m_types[index].fieldCount;
    // Fields are usually written in table order: the one after the last match is tried first.
    int32_t hint = 0;
    for (;;) {
        const Token& token = m_tokenizer.current;
        if (token.kind == TokenType::RightBrace) {
            const RTTIType* type = m_types[index].type;
            // Runs while the closing brace is still the current token, so a refusal is reported at
            // that brace. A skipped value has no object to check.
            if (object && type->ops.checkParsed) {
                const String refusal = type->ops.checkParsed(object);
                if (!refusal.isEmpty())
                    throw makeError(String::format("%s: %s", type->name, refusal.cStr()).cStr());
            }
            m_tokenizer.next();
            return;
        }
        if (token.kind != TokenType::Identifier)
            throw makeError(
                String::format("unexpected token {token} when parsing type %s", m_types[index].type->name).cStr());
        const char* name = m_tokenizer.text + token.start;
        const int32_t nameLength = token.length;
        int32_t found = -1;
        auto matches = [&](int32_t i) {
            const FieldEntry& entry = m_fields[firstField + i];
            if (entry.length != nameLength)
                return false;
            for (int32_t k = 0; k < nameLength; ++k)
                if (entry.name[k] != name[k])
                    return false;
            return true;
        };
        // For fields a, b, c written in that order, each name matches here at once. After c the
        // hint is 3, one past the end, hence the check against fieldCount; an a written next is
        // found by the scan from 0.
        if (hint < fieldCount && matches(hint))
            found = hint;
        for (int32_t i = 0; found < 0 && i < fieldCount; ++i)
            if (matches(i))
                found = i;
        // name still points into the source text and nameLength is a copy, so both outlast this
        // step, while token now describes what follows.
        m_tokenizer.next();
        expect(TokenType::Assign);
        // Thrown without makeError, whose marker would now point at the value after '='. The name
        // is not terminated in the text, hence the explicit length.
        if (found < 0)
            throw ParseError(String::format("field '%.*s' not found in object '%s'", int(nameLength), name,
                                            m_types[index].type->name));
        hint = found + 1;
        FieldEntry& entry = m_fields[firstField + found];
        // Copied now, because entry may dangle once infoOf below has grown the list.
        const uint32_t offset = entry.offset;
        int32_t fieldInfo = entry.info;
        if (fieldInfo < 0) {
            fieldInfo = infoOf(entry.type);
            m_fields[firstField + found].info = fieldInfo; // the list may have grown
        }
        readValue(object ? object + offset : nullptr, fieldInfo);
    }
}

// Accepts a value only by its declared name, not as a number. The declared name must end where the
// written one does, so a mere prefix is refused.
void ReflectParser::readEnum(unsigned char* object, const RTTITypeEnum* type)
{
    const Token& token = m_tokenizer.current;
    if (token.kind != TokenType::Identifier)
        throw makeError("expecting identifier, got {token}");
    const char* name = m_tokenizer.text + token.start;
    const int32_t nameLength = token.length;
    for (const RTTIEnumValue& value : type->values) {
        if (value.name[0] == name[0] && std::strncmp(value.name, name, std::size_t(nameLength)) == 0 &&
            value.name[nameLength] == 0) {
            m_tokenizer.next();
            if (object)
                storeEnumValue(object, type->size, value.value);
            return;
        }
    }
    String written(name, nameLength);
    m_tokenizer.next();
    throw ParseError(String::format("invalid enum value '%s' for '%s'", written.cStr(), type->name));
}

// Reads '[a b c]' into consecutive slots: with 12-byte elements the third starts at byte 24. Fewer
// elements than the array holds are accepted and the remaining slots keep their contents; one too
// many throws before it is written.
void ReflectParser::readFixedArray(unsigned char* object, int32_t index)
{
    const RTTITypeArray* type = static_cast<const RTTITypeArray*>(m_types[index].type);
    const RTTIType* element = type->elementType;
    const int32_t elementInfo = elementInfoOf(index, element);
    expect(TokenType::LeftBracket);
    for (int32_t i = 0; m_tokenizer.current.kind != TokenType::RightBracket; ++i) {
        if (i >= type->count)
            throw makeError(String::format("maximum array size (%d) exceeded!", type->count).cStr());
        readValue(object ? object + std::size_t(i) * element->size : nullptr, elementInfo);
    }
    m_tokenizer.next();
}

// The container is emptied first, so the text replaces its contents instead of adding to them.
// Each element is appended in its default state and filled in place before the next append, which
// could move it. If an element fails to read, those before it stay in the container.
void ReflectParser::readValueContainer(unsigned char* object, int32_t index)
{
    const auto* attribute = static_cast<const RTTIAttribValueContainer*>(m_types[index].attribute);
    const int32_t elementInfo = elementInfoOf(index, attribute->getValueType());
    if (object)
        attribute->clear(object);
    expect(TokenType::LeftBracket);
    while (m_tokenizer.current.kind != TokenType::RightBracket)
        readValue(object ? static_cast<unsigned char*>(attribute->appendDefault(object)) : nullptr, elementInfo);
    m_tokenizer.next();
}

// Reads '{ key : value ... }', for example '{ 1 : 10 2 : 20 }'. Pairs are built outside the
// container, because the key must be complete before insert can place the entry. What a repeated
// key does is up to that insert.
void ReflectParser::readKeyValueContainer(unsigned char* object, const RTTIAttribKeyValueContainer* attribute)
{
    const RTTIType* keyType = attribute->getKeyType();
    const RTTIType* valueType = attribute->getValueType();
    const int32_t keyInfo = infoOf(keyType);
    const int32_t valueInfo = infoOf(valueType);
    if (!object) {
        expect(TokenType::LeftBrace);
        while (m_tokenizer.current.kind != TokenType::RightBrace) {
            readValue(nullptr, keyInfo);
            expect(TokenType::Colon);
            readValue(nullptr, valueInfo);
        }
        m_tokenizer.next();
        return;
    }
    attribute->clear(object);
    expect(TokenType::LeftBrace);
    PairBuffers buffers(keyType, valueType);
    while (m_tokenizer.current.kind != TokenType::RightBrace) {
        // Each pair starts from freshly constructed objects, so fields the text leaves out do not
        // carry over from the pair before.
        buffers.constructPair();
        readValue(buffers.key(), keyInfo);
        expect(TokenType::Colon);
        readValue(buffers.value(), valueInfo);
        attribute->insert(object, buffers.key(), buffers.value());
        buffers.destructPair();
    }
    m_tokenizer.next();
}

// Creates an object of type made, fills it and gives it to the smart pointer, which is changed
// only after the whole value has been read. If reading throws, fresh destroys the new object and
// the pointer keeps what it had.
void ReflectParser::readNewObject(unsigned char* pointer, const RTTIAttribSmartPtr* attribute, const RTTIType* pointee,
                                  const RTTIType* made)
{
    if (!pointer) {
        readValue(nullptr, infoOf(made));
        return;
    }
    // A type that cannot be made (abstract, no default constructor) cannot hold text.
    MadeObject fresh(made->ops.instantiate ? made->ops.instantiate() : nullptr, made->ops.destroy);
    if (!fresh.get())
        throwUnsupported(made);
    readValue(fresh.get(), infoOf(made));
    // The pointee may be a base part some way inside the made object. With that base at 16, the
    // pointer receives the object's address plus 16; the same type needs no shift.
    int64_t offset = made == pointee ? 0 : static_cast<const RTTITypeClass*>(made)->offsetOfBase(pointee);
    attribute->reset(pointer, fresh.get() + offset, pointee->ops.destroy);
    fresh.release();
}

// A class pointee is written as '{ ... }', or as a type name followed by the value, the name
// choosing a derived type. Other pointees are written as the bare value. The named type must be
// the pointee or derive from it, since readNewObject has to find the pointee inside it.
void ReflectParser::readSmartPointer(unsigned char* object, const RTTIAttribSmartPtr* attribute)
{
    const RTTIType* pointee = attribute->getValueType();
    if (!pointee->isClass()) {
        readNewObject(object, attribute, pointee, pointee);
        return;
    }
    const Token& token = m_tokenizer.current;
    if (token.kind == TokenType::Identifier) {
        String name = parseIdentifier();
        const RTTIType* named = findTypeByName(name.cStr());
        if (!named || !named->isClass())
            throw makeError(String::format("unknown type '%s' (must be a registered object)", name.cStr()).cStr());
        if (named != pointee && !static_cast<const RTTITypeClass*>(named)->isDerivedFrom(pointee))
            throw makeError(
                String::format("invalid type '%s' (must be derived from %s)", name.cStr(), pointee->name).cStr());
        readNewObject(object, attribute, pointee, named);
    } else if (token.kind == TokenType::LeftBrace) {
        readNewObject(object, attribute, pointee, pointee);
    } else {
        throw makeError("expecting either '{' or type identifier");
    }
}

// Reads the held value into a temporary and passes it on when complete, so a failed read leaves
// the optional as it was. The temporary is not released and dies at the end of this function, so
// the optional cannot keep a pointer to it.
void ReflectParser::readOptional(unsigned char* object, const RTTIAttribSingleValueContainer* attribute)
{
    const RTTIType* held = attribute->getValueType();
    if (!object) {
        readValue(nullptr, infoOf(held));
        return;
    }
    MadeObject temporary(held->ops.instantiate ? held->ops.instantiate() : nullptr, held->ops.destroy);
    if (!temporary.get())
        throwUnsupported(held);
    readValue(temporary.get(), infoOf(held));
    attribute->setValue(object, temporary.get());
}

} // namespace kj
