#pragma once
// Reading the game's configuration text files (graphics presets, the mod description) with the
// file and the line in every error.
#include "engine/core/Exception.h"
#include "engine/text/ConfigParser.h"

#include <cstring>

// Fills object from the file's block of T. The parser's error for an unknown field names the
// field and the record but not the place: it is given the file, the line and the value it stood
// before, as the parser's other errors are.
template <class T>
void parseConfigText(ConfigParser& parser, T* object)
{
    try {
        parser.parse(object);
    } catch (const kj::ParseError& error) {
        if (std::strncmp(error.what(), "Parse error in ", 15) == 0)
            throw;
        throw parser.makeError(error.what());
    }
}
