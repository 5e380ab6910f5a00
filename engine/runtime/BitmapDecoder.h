#pragma once
// Decodes the bitmap characters of a movie into premultiplied RGBA
// gfx::Bitmaps: DefineBits (with the movie's JPEGTables), DefineBitsJPEG2/3/4
// (JPEG, PNG or GIF data; JPEG3/4 with a zlib'd alpha plane) and
// DefineBitsLossless/2 (8-bit colour-mapped, 15-bit and 24/32-bit). JPEG data
// from old authoring tools often carries an extra end/start marker pair (FF D9
// FF D8) inside it or in front of it: those are removed before decoding.
// Decoding is lazy (first draw) and cached on the Character; a bitmap that
// fails to decode is remembered as failed and draws nothing. Sizes are bounded
// (kMaxBitmapPixels, and for zlib'd pixels by the size of the data) so a
// forged header cannot allocate gigabytes.

#include "runtime/MovieLibrary.h"

#include "base/Error.h"
#include "gfx/Bitmap.h"
#include "gfx/Rgba.h"

#include <memory>
#include <span>

namespace rt {

constexpr uint64_t kMaxBitmapPixels = uint64_t(4096) * 4096;
// zlib never expands more than about 1032 to 1: pixel data that would need
// more than this per input byte cannot be there, so none is allocated for it.
constexpr uint64_t kMaxInflateRatio = 1100;

// The decoded bitmap of a bitmap character, or null when it cannot be decoded.
std::shared_ptr<const gfx::Bitmap> bitmapOfCharacter(const MovieLibrary& library, const Character& character);

// The decoders on their own (for tests and for loadMovie of images).
base::Expected<gfx::Bitmap> decodeJpeg(std::span<const uint8_t> tables, std::span<const uint8_t> data);
base::Expected<gfx::Bitmap> decodePng(std::span<const uint8_t> data);
base::Expected<gfx::Bitmap> decodeGif(std::span<const uint8_t> data);
base::Expected<gfx::Bitmap> decodeLossless(const swf::LosslessBitmap& record, bool hasAlpha);
// Applies a zlib'd 8-bit alpha plane (DefineBitsJPEG3) to an opaque bitmap.
base::Status applyAlphaPlane(gfx::Bitmap& bitmap, std::span<const uint8_t> zlibAlpha);

// JPEG bytes with the stray FF D9 FF D8 pairs old tools wrote removed.
std::vector<uint8_t> cleanJpeg(std::span<const uint8_t> data);

} // namespace rt
