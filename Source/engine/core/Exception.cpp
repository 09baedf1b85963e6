#include "engine/core/Exception.h"

namespace kj {

Exception::~Exception() = default;
InitError::~InitError() = default;

} // namespace kj
