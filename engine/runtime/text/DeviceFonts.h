#pragma once
// DeviceFonts: the system's fonts for text fields that ask for a device font.
// Names are resolved through fontconfig (the generic "_sans", "_serif" and
// "_typewriter", and common Windows face names, map to metric-compatible free
// faces); glyphs are loaded with FreeType and handed out as outlines in em
// units, cached per face and character. One instance per runtime, used on the
// thread that runs the movie.

#include "runtime/text/GlyphOutline.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace rt::text {

struct FaceMetrics {
    float ascent = 0.9f;  // em units above the baseline
    float descent = 0.2f; // em units below it
    float leading = 0.0f; // extra line gap, em units
};

class DeviceFonts {
public:
    DeviceFonts();
    ~DeviceFonts();
    DeviceFonts(const DeviceFonts&) = delete;
    DeviceFonts& operator=(const DeviceFonts&) = delete;

    // A face id for a family name and style; never fails: an unknown name falls
    // back to the sans face, and a machine without any font gives id 0, whose
    // glyphs are empty boxes' worth of advance.
    int face(const std::string& family, bool bold, bool italic);

    // The outline of one character of a face (cached). Characters the face lacks
    // come from fontconfig's best fallback for that character when there is one.
    const GlyphOutline& glyph(int faceId, char32_t ch);

    // Kerning between two characters of a face, em units (usually 0 or negative).
    float kerning(int faceId, char32_t left, char32_t right);

    FaceMetrics metrics(int faceId);

    // The file fontconfig chose for a family (for logs and tests).
    std::string faceFile(int faceId) const;

    // The family a Flash font name stands for ("_sans" -> "Liberation Sans", ...).
    static std::string mapFamily(const std::string& flashName);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace rt::text
