#pragma once
// Path helpers. Paths are texts with "/" or "\" as separators; these functions touch no file
// system. Extensions and the "." and ".." steps are recognised only as whole path components.
#include "engine/core/String.h"

namespace kj {

constexpr int32_t kMaxNormalizedPathLength = 255;

// Canonical form: "\" becomes "/", repeated separators collapse, "." steps vanish, ".." steps
// remove the component before them, leading and trailing separators go. Empty for inputs of 256
// characters or more.
String normalizePath(const char* path);
// a + "/" + b, without doubling a separator that a or b already has.
String joinPath(const char* a, const char* b);
// Splits at the last separator after trailing separators are removed ("a/b/" gives "a" and "b").
void splitPath(const char* path, String& directory, String& file);
String getDirectory(const char* path);
// The file part of splitPath: a bare name comes back unchanged.
String getFileName(const char* path);
// The path without the extension of its last component.
String removeExtension(const char* path);
// Position of the extension's "." in the last component, or the path's length without one.
int32_t getStemLength(const char* path);
// The stem length when the last component's extension is exactly extension, else 0.
int32_t matchExtension(const char* path, const char* extension);

inline bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace kj

// The text before the last separator; empty when there is none.
kj::String getDirectoryPart(const char* path);
// The text after the last separator; empty when there is none (unlike kj::getFileName).
kj::String getFileName(const char* path);
