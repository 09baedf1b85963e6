/*
 * Holds the out-of-line destructors and the constructor that formats a shader failure into one
 * message.
 */
#include "engine/core/Exception.h"

namespace kj {

Exception::~Exception() = default;
InitError::~InitError() = default;

// The source is kept as a member but left out of the message.
CompileError::CompileError(const String& file_, const String& shaderName_, const String& source_,
                           const String& errors_)
    : Exception(String::format("Unable to compile shader %s in '%s':\n%s\n", shaderName_.cStr(), file_.cStr(),
                               errors_.cStr())),
      file(file_), shaderName(shaderName_), source(source_), errors(errors_)
{
}

CompileError::~CompileError() = default;

} // namespace kj
