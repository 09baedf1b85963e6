#pragma once
// File records: the resource manager's record of one loaded file, what kind it is, the
// resource made from it and the options it was loaded with. Hot reload, texture streaming and the
// texture cache work from them. Kinds are told apart by dynamic type.
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureFile.h"

namespace kj {

using TextureLoadOptions = TextureLoadParams;

class FileSpec : NoCopy {
public:
    FileSpec() = default;
    virtual ~FileSpec();
};

class FileSpecTex2D : public FileSpec {
public:
    FileSpecTex2D(const SharedPtr<Texture2D>& texture_, const TextureLoadOptions& options_)
        : texture(texture_), options(options_)
    {
    }
    ~FileSpecTex2D() override;

    SharedPtr<Texture2D> texture;
    TextureLoadOptions options;
    // A streamed texture whose full version failed to load: it stays reduced until its file is
    // reloaded.
    bool fullLoadFailed = false;
};

// An atlas page.
class FileSpecTexAtlas : public FileSpec {
public:
    FileSpecTexAtlas(const SharedPtr<Texture2D>& texture_, const TextureLoadOptions& options_)
        : texture(texture_), options(options_)
    {
    }
    ~FileSpecTexAtlas() override;

    SharedPtr<Texture2D> texture;
    TextureLoadOptions options;
};

// An array texture and its source file names in slice order.
class FileSpecTex2DArray : public FileSpec {
public:
    FileSpecTex2DArray(const SharedPtr<Texture2D>& texture_, const TextureLoadOptions& options_,
                       const Array<String>& paths_)
        : texture(texture_), options(options_), paths(paths_)
    {
    }
    ~FileSpecTex2DArray() override;

    SharedPtr<Texture2D> texture;
    TextureLoadOptions options;
    Array<String> paths;
};

class FileSpecRenderEffect : public FileSpec {
public:
    ~FileSpecRenderEffect() override;
};

} // namespace kj
