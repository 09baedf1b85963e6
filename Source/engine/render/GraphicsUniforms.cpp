/*
 * Registers the blur uniform block with reflection, attaching to each field the shader uniform
 * name it goes by.
 */
#include "engine/render/GraphicsUniforms.h"

#include "engine/reflection/Reflect.h"
#include "engine/render/VertexLayout.h"

// A vector added to the struct needs its own entry here and a new size in the header's 48-byte
// assertion.
KJ_REGISTER_CLASS(GraphicsUniforms, kj::RTTINoParent,
                  KJ_FIELD(blurTexelStep, new kj::ReflectUniform("u_texelStep")),
                  KJ_FIELD(blurAxis, new kj::ReflectUniform("u_axis")),
                  KJ_FIELD(blurOffsets, new kj::ReflectUniform("u_blurOffsets")),
                  KJ_FIELD(blurWeights, new kj::ReflectUniform("u_blurWeights")));
