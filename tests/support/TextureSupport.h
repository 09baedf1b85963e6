#pragma once
// What the game registers before it reads templates, for the binaries that make game components:
// the sub-textures components take by name when they are constructed ("WeaponTrail-01", the
// default texture of WeaponTrailComponent), and the text form of a kj::Handle<kj::SubTexture2D>,
// a string literal naming a registered sub-texture:
//
//   WeaponTrailComponent { texture = 'WeaponTrail-01' }
//
// TextureSupport.cpp registers both while the binary starts (the suites link it whole). A name
// that is not registered fails the parse with the registry's message.
namespace kjtest {

// Registers the textures again, after a test has emptied the sub-texture registry.
void registerGameTextures();

} // namespace kjtest
