#pragma once
// Brushes: grey images as float grids (values 0 to 1, row 0 the image's bottom row) and the
// per-world table that loads them by name from the brush folder on first use.
//
//   BrushLibrary brushes(kj::joinPath(dataDirectory, "Brushes"));
//   const FloatGrid* brush = brushes.findBrush("Rock");
//   if (!brush) { brushes.loadBrush("Rock"); brush = brushes.findBrush("Rock"); }
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "worldgen/Grid.h"

#include <cstdint>

namespace kj {
class FileSystem;
}

// A decoded TIFF: the first sample of each pixel, little-endian 16-bit.
struct TiffImage {
    kj::Array<uint8_t> pixels;
    int32_t bytesPerPixel = 1;
    int32_t width = 0;
    int32_t height = 0;
    bool compressed = false; // deflate or PackBits: samples are on the sRGB curve
};

// Little-endian, one directory, one strip, 16-bit grey (black 0), no compression, deflate or
// PackBits. Anything else throws kj::Exception with a "TIFF: " message; a first directory offset
// of 0 leaves the image as it was.
void decodeTiff(const uint8_t* bytes, int64_t count, TiffImage& image);
// decodeTiff over the whole file in files (the disk without one; kj::IOException when it cannot
// be read).
void readTiff(const char* path, TiffImage& image, kj::FileSystem* files = nullptr);
// The brush of a decoded TIFF or of an image of any other kind (red channel only).
FloatGrid brushFromTiff(const TiffImage& image);
// Decodes bytes as a brush: TIFF when isTiff, else through kj::Image; an image it rejects, or a
// TGA whose size the bytes cannot hold, throws kj::IOException "unable to load image: %s".
FloatGrid decodeBrushImage(const uint8_t* bytes, int64_t count, bool isTiff, const char* name);
// Reads one brush file from files (the disk without one): extension "tif"/"tiff" as TIFF, any
// other as an image.
kj::AutoPtr<FloatGrid> loadBrushImage(const char* path, kj::FileSystem* files = nullptr);

class BrushLibrary {
public:
    // Brushes are read from folder in files (the disk without one; files outlives the library).
    explicit BrushLibrary(kj::String folder = {}, kj::FileSystem* files = nullptr);

    // Exact, case-sensitive lookup; null when absent.
    const FloatGrid* findBrush(const char* name) const;
    // Tries folder/name.tif, .tiff, then .tga; the first that exists is read and joins the
    // table. One the image reader refuses is logged ("BrushLibrary: Could not read ...", with
    // its path and the reader's reason) and leaves the brush out; a malformed TIFF throws. When
    // none exists, logs "BrushLibrary: Could not find ..." and changes nothing.
    void loadBrush(const char* name);
    // Adds a brush directly (tests, generated brushes).
    void addBrush(const char* name, FloatGrid grid);

    const kj::String& folder() const noexcept { return m_folder; }
    int32_t count() const noexcept { return m_brushes.count(); }

private:
    kj::Hash<kj::String, FloatGrid> m_brushes;
    kj::String m_folder;
    kj::FileSystem* m_files = nullptr;
};
