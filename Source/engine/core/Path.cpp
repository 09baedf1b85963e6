#include "engine/core/Path.h"

#include <cstring>

namespace kj {

namespace {

// Offset of the last separator, or -1.
int32_t lastSeparator(const char* path, int32_t length)
{
    for (int32_t i = length - 1; i >= 0; --i)
        if (isPathSeparator(path[i]))
            return i;
    return -1;
}

// Offset of the last "." of the last component, or -1.
int32_t lastExtensionDot(const char* path, int32_t length)
{
    for (int32_t i = length - 1; i >= 0 && !isPathSeparator(path[i]); --i)
        if (path[i] == '.')
            return i;
    return -1;
}

} // namespace

String normalizePath(const char* path)
{
    int32_t n = int32_t(std::strlen(path));
    if (n == 0 || n > kMaxNormalizedPathLength)
        return String();

    // Output never exceeds the input by more than one character ("x/.." writes "../").
    char out[kMaxNormalizedPathLength + 8];
    int32_t length = 0;
    int32_t depth = 0; // separators written and not taken back
    int32_t i = 0;

    auto skipSeparators = [&] {
        while (i < n && isPathSeparator(path[i]))
            ++i;
    };

    while (i < n) {
        char c = path[i];
        if (isPathSeparator(c)) {
            skipSeparators();
            if (length > 0) {
                out[length++] = '/';
                ++depth;
            }
            continue;
        }

        if (c == '.' && (i == 0 || isPathSeparator(path[i - 1]))) {
            int32_t end = i;
            while (end < n && path[end] == '.')
                ++end;
            bool wholeComponent = end == n || isPathSeparator(path[end]);
            int32_t dots = end - i;
            if (wholeComponent && dots == 1) { // current directory
                i = end;
                skipSeparators();
                continue;
            }
            if (wholeComponent && dots == 2) { // parent
                if (depth <= 0 || length == 0) {
                    out[length++] = '.';
                    out[length++] = '.';
                    out[length++] = '/';
                } else {
                    int32_t k = length - 1;
                    if (k > 0 && out[k] == '/')
                        --k;
                    for (;; --k) {
                        if (out[k] == '/') {
                            length = k + 1;
                            --depth;
                            break;
                        }
                        if (out[k] == ':') { // a drive stays
                            out[k + 1] = '/';
                            length = k + 2;
                            break;
                        }
                        if (k == 0) {
                            length = 0;
                            --depth;
                            break;
                        }
                    }
                }
                i = end;
                skipSeparators();
                continue;
            }
        }

        out[length++] = c;
        ++i;
    }

    if (length > 0 && out[length - 1] == '/')
        --length;
    return String(out, length);
}

String joinPath(const char* a, const char* b)
{
    if (!a || !*a)
        return String(b ? b : "");
    if (!b || !*b)
        return String(a);
    std::size_t la = std::strlen(a);
    if (isPathSeparator(a[la - 1]) || isPathSeparator(b[0]))
        return concat(a, b);
    String joined = concat(a, "/");
    joined += b;
    return joined;
}

void splitPath(const char* path, String& directory, String& file)
{
    int32_t length = int32_t(std::strlen(path));
    while (length > 0 && isPathSeparator(path[length - 1]))
        --length;
    int32_t separator = lastSeparator(path, length);
    if (separator < 0) {
        directory = String();
        file = String(path, length);
    } else {
        directory = String(path, separator);
        file = String(path + separator + 1, length - separator - 1);
    }
}

String getDirectory(const char* path)
{
    String directory, file;
    splitPath(path, directory, file);
    return directory;
}

String getFileName(const char* path)
{
    String directory, file;
    splitPath(path, directory, file);
    return file;
}

String removeExtension(const char* path)
{
    int32_t length = int32_t(std::strlen(path));
    int32_t dot = lastExtensionDot(path, length);
    return dot < 0 ? String(path, length) : String(path, dot);
}

int32_t getStemLength(const char* path)
{
    int32_t length = int32_t(std::strlen(path));
    int32_t dot = lastExtensionDot(path, length);
    return dot > 0 ? dot : length;
}

int32_t matchExtension(const char* path, const char* extension)
{
    int32_t length = int32_t(std::strlen(path));
    int32_t dot = lastExtensionDot(path, length);
    if (dot < 0)
        return *extension == 0 ? length : 0;
    return std::strcmp(path + dot + 1, extension) == 0 ? dot : 0;
}

} // namespace kj

kj::String getDirectoryPart(const char* path)
{
    int32_t separator = kj::lastSeparator(path, int32_t(std::strlen(path)));
    return separator < 0 ? kj::String() : kj::String(path, separator);
}

kj::String getFileName(const char* path)
{
    int32_t separator = kj::lastSeparator(path, int32_t(std::strlen(path)));
    return separator < 0 ? kj::String() : kj::String(path + separator + 1);
}
