#pragma once
// Generator records read from text, as their files are.
#include "engine/reflection/Reflection.h"
#include "engine/text/ReflectParser.h"

#include <string>

namespace kjtest {

// Parses text into value, errors naming source as the file.
template <class T>
void parseInto(const std::string& text, T& value, const char* source = "Test.txt")
{
    kj::ReflectParser parser;
    parser.setSource(source, text.c_str());
    parser.parseValue(&value, kj::typeOf<T>());
}

template <class T>
T parse(const std::string& text, const char* source = "Test.txt")
{
    T value;
    parseInto(text, value, source);
    return value;
}

} // namespace kjtest
