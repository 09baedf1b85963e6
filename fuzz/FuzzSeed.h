#pragma once
// Helpers for the targets' seed writers.
#include "engine/core/String.h"
#include "engine/io/FileStream.h"

#include <cstdint>
#include <string>

namespace kj::fuzz {

// Writes the bytes as the file name in folder.
inline void writeSeed(const char* folder, const char* name, const void* data, int32_t size)
{
    FileOutStream file(String::format("%s/%s", folder, name).cStr());
    file.write(data, size);
    file.close();
}

inline void writeSeed(const char* folder, const char* name, const std::string& text)
{
    writeSeed(folder, name, text.data(), int32_t(text.size()));
}

// Objects opened far deeper than a reader allows, never closed.
inline std::string deepNesting()
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "{ next = ";
    return text;
}

} // namespace kj::fuzz
