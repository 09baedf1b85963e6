/*
 * Gives the virtual destructor of BoundTexture its one out-of-line definition.
 */
#include "engine/render/BoundTexture.h"

namespace kj {

BoundTexture::~BoundTexture() = default;

} // namespace kj
