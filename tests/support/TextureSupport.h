#pragma once
// The textures the graphics layer registers while it starts, for binaries without one: the
// texture and the sub-texture named "null texture", the sub-textures components take by name
// when they are constructed ("WeaponTrail-01", the default texture of WeaponTrailComponent), and
// the handle parsers of templates. Linking kj_test_texture_support registers them before main;
// registerStartupTextures registers them again (after a test emptied the registries).
//
//   kjtest::WithoutNullTexture missing;      // the sub-texture registry empty until it goes
//   EXPECT_THROW(FogComponent(), kj::Exception);
namespace kjtest {

void registerStartupTextures();

// Empties the sub-texture registry for its lifetime and registers the start-up textures again
// when it goes.
class WithoutNullTexture {
public:
    WithoutNullTexture();
    ~WithoutNullTexture();
    WithoutNullTexture(const WithoutNullTexture&) = delete;
    WithoutNullTexture& operator=(const WithoutNullTexture&) = delete;
};

} // namespace kjtest
