#include "runtime/BitmapDecoder.h"

#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace rt {

namespace {

uint32_t premul(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    auto m = [a](uint32_t c) { uint32_t t = c * a + 128; return (t + (t >> 8)) >> 8; };
    return gfx::packPixel(m(r), m(g), m(b), a);
}

bool sizeOk(uint64_t w, uint64_t h)
{
    return w > 0 && h > 0 && w * h <= kMaxBitmapPixels;
}

// Inflates exactly `expected` bytes (or fewer when the stream ends early).
base::Expected<std::vector<uint8_t>> inflateBounded(std::span<const uint8_t> in, size_t expected)
{
    if (expected > uint64_t(in.size()) * kMaxInflateRatio)
        return base::unexpected("pixel data too short for the bitmap's size");
    std::vector<uint8_t> out(expected);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return base::unexpected("zlib init failed");
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    size_t produced = out.size() - zs.avail_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR)
        return base::unexpected("bad zlib data");
    out.resize(produced);
    return out;
}

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}

// Decodes into rgb (3 bytes a pixel); plain C data only between setjmp and
// longjmp.
bool jpegDecodeRaw(const uint8_t* data, size_t size, std::vector<uint8_t>& rgb, int& width, int& height, std::string& error)
{
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpegErrorExit;
    jerr.mgr.emit_message = jpegSilence;
    jerr.message[0] = 0;
    if (setjmp(jerr.jump)) {
        error = jerr.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        error = "no JPEG header";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    if (!sizeOk(cinfo.image_width, cinfo.image_height)) {
        error = "JPEG too large";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    width = int(cinfo.output_width);
    height = int(cinfo.output_height);
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * size_t(width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (src->pos + n > src->size)
        png_error(png, "truncated PNG");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

void pngWarn(png_structp, png_const_charp) {}

// Errors return through the setjmp of decodePng without printing.
[[noreturn]] void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int gifRead(GifFileType* gif, GifByteType* out, int n)
{
    auto* src = static_cast<GifSource*>(gif->UserData);
    size_t take = std::min(size_t(n), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, take);
    src->pos += take;
    return int(take);
}

} // namespace

std::vector<uint8_t> cleanJpeg(std::span<const uint8_t> data)
{
    std::vector<uint8_t> out;
    out.reserve(data.size());
    size_t i = 0;
    // Some tools wrote EOI SOI in front of the real SOI.
    while (i + 4 <= data.size() && data[i] == 0xFF && data[i + 1] == 0xD9 && data[i + 2] == 0xFF && data[i + 3] == 0xD8)
        i += 4;
    for (; i < data.size(); ++i) {
        // An EOI followed by an SOI in the middle joins two streams (the
        // tables and the image): drop both markers. Inside entropy-coded
        // data an FF is always followed by 00 or a restart marker, so this
        // pair can only be markers.
        if (i > 0 && i + 4 <= data.size() && data[i] == 0xFF && data[i + 1] == 0xD9 && data[i + 2] == 0xFF && data[i + 3] == 0xD8) {
            i += 3;
            continue;
        }
        out.push_back(data[i]);
    }
    return out;
}

base::Expected<gfx::Bitmap> decodeJpeg(std::span<const uint8_t> tables, std::span<const uint8_t> data)
{
    std::vector<uint8_t> joined;
    if (!tables.empty()) {
        joined.assign(tables.begin(), tables.end());
        joined.insert(joined.end(), data.begin(), data.end());
    } else {
        joined.assign(data.begin(), data.end());
    }
    std::vector<uint8_t> clean = cleanJpeg(joined);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    std::string error;
    if (!jpegDecodeRaw(clean.data(), clean.size(), rgb, w, h, error))
        return base::unexpected("JPEG: " + error);
    gfx::Bitmap bmp(w, h);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = bmp.row(y);
        const uint8_t* src = rgb.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x)
            row[x] = gfx::packPixel(src[x * 3], src[x * 3 + 1], src[x * 3 + 2], 255);
    }
    return bmp;
}

base::Expected<gfx::Bitmap> decodePng(std::span<const uint8_t> data)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
    if (!png)
        return base::unexpected("PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    PngSource src{data.data(), data.size(), 0};
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    png_uint_32 w = 0, h = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return base::unexpected("PNG: bad data");
    }
    png_set_read_fn(png, &src, pngRead);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    if (!sizeOk(w, h))
        png_error(png, "too large");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rgba.resize(size_t(w) * size_t(h) * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = rgba.data() + size_t(y) * size_t(w) * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    gfx::Bitmap bmp{int(w), int(h)};
    for (png_uint_32 y = 0; y < h; ++y) {
        uint32_t* row = bmp.row(int(y));
        const uint8_t* s = rows[y];
        for (png_uint_32 x = 0; x < w; ++x)
            row[x] = premul(s[x * 4], s[x * 4 + 1], s[x * 4 + 2], s[x * 4 + 3]);
    }
    return bmp;
}

base::Expected<gfx::Bitmap> decodeGif(std::span<const uint8_t> data)
{
    GifSource src{data.data(), data.size(), 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&src, gifRead, &err);
    if (!gif)
        return base::unexpected("GIF: cannot open");
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !sizeOk(uint64_t(gif->SWidth), uint64_t(gif->SHeight))) {
        DGifCloseFile(gif, &err);
        return base::unexpected("GIF: bad data");
    }
    const SavedImage& img = gif->SavedImages[0];
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    int transparent = -1;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
    gfx::Bitmap bmp(gif->SWidth, gif->SHeight);
    const GifImageDesc& d = img.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
        int ty = d.Top + y;
        if (ty < 0 || ty >= bmp.height())
            continue;
        for (int x = 0; x < d.Width; ++x) {
            int tx = d.Left + x;
            if (tx < 0 || tx >= bmp.width())
                continue;
            int idx = img.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
            if (idx == transparent || !map || idx >= map->ColorCount)
                continue;
            const GifColorType& c = map->Colors[idx];
            bmp.setPixel(tx, ty, gfx::packPixel(c.Red, c.Green, c.Blue, 255));
        }
    }
    DGifCloseFile(gif, &err);
    return bmp;
}

base::Expected<gfx::Bitmap> decodeLossless(const swf::LosslessBitmap& r, bool hasAlpha)
{
    int w = r.width, h = r.height;
    if (!sizeOk(uint64_t(w), uint64_t(h)))
        return base::unexpected("lossless bitmap has a bad size");
    gfx::Bitmap bmp(w, h);
    if (r.format == swf::BitmapFormat::ColorMapped8) {
        size_t entries = size_t(r.colorTableSize) + 1;
        size_t entryBytes = hasAlpha ? 4 : 3;
        size_t stride = (size_t(w) + 3) & ~size_t(3);
        auto raw = inflateBounded(r.zlibData, entries * entryBytes + stride * size_t(h));
        if (!raw)
            return base::Unexpected{raw.takeError()};
        const std::vector<uint8_t>& px = *raw;
        std::vector<uint32_t> table(256, 0);
        for (size_t i = 0; i < entries && (i + 1) * entryBytes <= px.size(); ++i) {
            const uint8_t* e = px.data() + i * entryBytes;
            // Lossless2 colour tables are premultiplied already.
            table[i] = hasAlpha ? gfx::packPixel(e[0], e[1], e[2], e[3]) : gfx::packPixel(e[0], e[1], e[2], 255);
        }
        size_t base = entries * entryBytes;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t at = base + size_t(y) * stride + size_t(x);
                if (at < px.size())
                    bmp.setPixel(x, y, table[px[at]]);
            }
        return bmp;
    }
    if (r.format == swf::BitmapFormat::Rgb15) {
        size_t stride = (size_t(w) * 2 + 3) & ~size_t(3);
        auto raw = inflateBounded(r.zlibData, stride * size_t(h));
        if (!raw)
            return base::Unexpected{raw.takeError()};
        const std::vector<uint8_t>& px = *raw;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t at = size_t(y) * stride + size_t(x) * 2;
                if (at + 1 >= px.size())
                    continue;
                uint32_t v = (uint32_t(px[at]) << 8) | px[at + 1];
                uint32_t rr = (v >> 10) & 31, gg = (v >> 5) & 31, bb = v & 31;
                bmp.setPixel(x, y, gfx::packPixel((rr << 3) | (rr >> 2), (gg << 3) | (gg >> 2), (bb << 3) | (bb >> 2), 255));
            }
        return bmp;
    }
    if (r.format == swf::BitmapFormat::Rgb24) {
        auto raw = inflateBounded(r.zlibData, size_t(w) * size_t(h) * 4);
        if (!raw)
            return base::Unexpected{raw.takeError()};
        const std::vector<uint8_t>& px = *raw;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
                if (at + 3 >= px.size())
                    continue;
                uint32_t a = hasAlpha ? px[at] : 255;
                uint32_t rr = px[at + 1], gg = px[at + 2], bb = px[at + 3];
                if (hasAlpha) {
                    // Premultiplied already; keep channels within alpha.
                    rr = std::min(rr, a);
                    gg = std::min(gg, a);
                    bb = std::min(bb, a);
                }
                bmp.setPixel(x, y, gfx::packPixel(rr, gg, bb, a));
            }
        return bmp;
    }
    return base::unexpected("lossless bitmap format " + std::to_string(r.format) + " unknown");
}

base::Status applyAlphaPlane(gfx::Bitmap& bmp, std::span<const uint8_t> zlibAlpha)
{
    if (zlibAlpha.empty())
        return {};
    size_t n = size_t(bmp.width()) * size_t(bmp.height());
    auto raw = inflateBounded(zlibAlpha, n);
    if (!raw)
        return base::Unexpected{raw.takeError()};
    const std::vector<uint8_t>& a = *raw;
    uint32_t* px = bmp.pixels();
    for (size_t i = 0; i < n && i < a.size(); ++i) {
        uint32_t p = px[i];
        px[i] = premul(gfx::pixelR(p), gfx::pixelG(p), gfx::pixelB(p), a[i]);
    }
    return {};
}

namespace {

base::Expected<gfx::Bitmap> decodeImageData(std::span<const uint8_t> data, std::span<const uint8_t> tables)
{
    switch (swf::imageFormatOf(data)) {
    case swf::ImageFormat::Png:
        return decodePng(data);
    case swf::ImageFormat::Gif:
        return decodeGif(data);
    default:
        return decodeJpeg(tables, data);
    }
}

base::Expected<gfx::Bitmap> decodeCharacter(const MovieLibrary& library, const Character& c)
{
    if (auto* b = c.as<swf::DefineBits>()) {
        std::span<const uint8_t> tables;
        if (library.jpegTables())
            tables = library.jpegTables()->data;
        return decodeJpeg(tables, b->jpegData);
    }
    if (auto* j2 = c.as<swf::DefineBitsJPEG2>())
        return decodeImageData(j2->imageData, {});
    if (auto* j3 = c.as<swf::DefineBitsJPEG3>()) {
        auto bmp = decodeImageData(j3->imageData, {});
        if (bmp && swf::imageFormatOf(j3->imageData) != swf::ImageFormat::Png
            && swf::imageFormatOf(j3->imageData) != swf::ImageFormat::Gif)
            base::ignoreError(applyAlphaPlane(*bmp, j3->alphaData), "a broken alpha plane leaves the image opaque");
        return bmp;
    }
    if (auto* j4 = c.as<swf::DefineBitsJPEG4>()) {
        auto bmp = decodeImageData(j4->imageData, {});
        if (bmp && swf::imageFormatOf(j4->imageData) == swf::ImageFormat::Jpeg)
            base::ignoreError(applyAlphaPlane(*bmp, j4->alphaData), "a broken alpha plane leaves the image opaque");
        return bmp;
    }
    if (auto* l1 = c.as<swf::DefineBitsLossless>())
        return decodeLossless(*l1, false);
    if (auto* l2 = c.as<swf::DefineBitsLossless2>())
        return decodeLossless(*l2, true);
    return base::unexpected("not a bitmap");
}

} // namespace

std::shared_ptr<const gfx::Bitmap> bitmapOfCharacter(const MovieLibrary& library, const Character& c)
{
    if (c.bitmapCache || c.bitmapFailed)
        return c.bitmapCache;
    auto bmp = decodeCharacter(library, c);
    if (!bmp) {
        c.bitmapFailed = true;
        return nullptr;
    }
    c.bitmapCache = std::make_shared<const gfx::Bitmap>(std::move(*bmp));
    return c.bitmapCache;
}

} // namespace rt
