#pragma once
// The engine's exception family. Every class carries one message, returned by what().
#include "engine/core/String.h"

#include <exception>

namespace kj {

class Exception : public std::exception {
public:
    explicit Exception(const char* message) : m_message(message ? message : "") {}
    explicit Exception(const String& message) : m_message(message) {}
    Exception(const Exception& other) = default;
    ~Exception() override;

    const char* getMessage() const noexcept { return m_message.cStr(); }
    const char* what() const noexcept override { return m_message.cStr(); }

private:
    String m_message;
};

// Stream and file-system failures.
class IOException : public Exception {
public:
    using Exception::Exception;
};

// Binary archive mismatches.
class SerializationError : public Exception {
public:
    using Exception::Exception;
};

// Reflected text and template parse errors.
class ParseError : public Exception {
public:
    using Exception::Exception;
};

// Shader compilation failures. A failed compile carries the effect file, the entry name, the
// prepared source and the compiler's text; its message is "Unable to compile shader %s in
// '%s':\n%s\n" (entry name, file, compiler text).
class CompileError : public Exception {
public:
    using Exception::Exception;
    CompileError(const String& file, const String& shaderName, const String& source, const String& errors);
    CompileError(const CompileError& other) = default;
    ~CompileError() override;

    String file;
    String shaderName;
    String source;
    String errors;
};

// Failed requirement checks (KJ_REQUIRE).
class RequireError : public Exception {
public:
    using Exception::Exception;
};

// Start-up failures of the window, the device context, the renderer and raw input. Not a
// kj::Exception, so handlers of the engine family do not catch it.
class InitError : public std::exception {
public:
    explicit InitError(const char* message) : m_message(message ? message : "") {}
    explicit InitError(const String& message) : m_message(message) {}
    InitError(const InitError& other) = default;
    ~InitError() override;

    const char* getMessage() const noexcept { return m_message.cStr(); }
    const char* what() const noexcept override { return m_message.cStr(); }

private:
    String m_message;
};

} // namespace kj

#define KJ_STRINGIFY_IMPL(x) #x
#define KJ_STRINGIFY(x) KJ_STRINGIFY_IMPL(x)

// Throws kj::RequireError when the expression is false; the message is fixed at build time.
#define KJ_REQUIRE(expression)                                                                   \
    do {                                                                                         \
        if (!(expression))                                                                       \
            throw ::kj::RequireError("Require error in" __FILE__ ":" KJ_STRINGIFY(__LINE__) ":\n\n" \
                                     "Expression: '" #expression "'\n");                         \
    } while (0)
