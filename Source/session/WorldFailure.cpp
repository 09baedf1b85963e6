/*
 * Builds the framed text of a failed world; the kj::String overload hands its characters to the
 * const char* one, which does the work.
 */
#include "session/WorldFailure.h"

kj::String formatWorldFailure(const kj::String& header, const kj::String& worldName, const char* message)
{
    const char* name = header.cStr();
    // The last separator wins: "saves/3" gives "3", and a header that ends in one gives an empty
    // name.
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    kj::String text = kj::String::format("<<  %s  >>\n\n", name);
    if (!worldName.isEmpty())
        text += kj::String::format("WORLD \"%s\" ", worldName.cStr()).cStr();
    text += kj::String::format("FAILED:\n%s", message ? message : "").cStr();
    return text;
}

kj::String formatWorldFailure(const kj::String& header, const kj::String& worldName, const kj::String& message)
{
    return formatWorldFailure(header, worldName, message.cStr());
}
