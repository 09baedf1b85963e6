#pragma once
// kj::MessageBase: the polymorphic base of reflected messages, registered as "MessageBase"
// without fields; it cannot be constructed by itself.
#include "engine/reflection/Reflection.h"

namespace kj {

class MessageBase {
public:
    virtual ~MessageBase() = 0;
};

inline MessageBase::~MessageBase() = default;

} // namespace kj

KJ_DECLARE_CLASS(kj::MessageBase);
