#include "runtime/text/DeviceFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cctype>
#include <vector>

namespace rt::text {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct LoadedFace {
    std::string file;
    FT_Face face = nullptr;
    float unitsPerEm = 1000;
    std::unordered_map<char32_t, GlyphOutline> glyphs;
};

// Collects a FreeType outline into em-unit segments, y flipped to grow downward.
struct OutlineSink {
    GlyphOutline* out;
    float scale;
    OutlinePoint last;

    OutlinePoint pt(const FT_Vector* v) const { return {float(v->x) * scale, -float(v->y) * scale}; }
};

int moveTo(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    s->last = s->pt(to);
    s->out->segments.push_back({OutlineSegment::Kind::MoveTo, {}, s->last});
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    s->last = s->pt(to);
    s->out->segments.push_back({OutlineSegment::Kind::LineTo, {}, s->last});
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    s->last = s->pt(to);
    s->out->segments.push_back({OutlineSegment::Kind::QuadTo, s->pt(control), s->last});
    return 0;
}

// A cubic becomes four quadratics, each approximating a quarter of the curve by
// the usual midpoint construction: close enough at text sizes.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    const OutlinePoint p0 = s->last, p1 = s->pt(c1), p2 = s->pt(c2), p3 = s->pt(to);
    auto at = [&](float t) {
        const float u = 1 - t;
        return OutlinePoint{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                            u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
    };
    auto tangent = [&](float t) {
        const float u = 1 - t;
        return OutlinePoint{3 * u * u * (p1.x - p0.x) + 6 * u * t * (p2.x - p1.x) + 3 * t * t * (p3.x - p2.x),
                            3 * u * u * (p1.y - p0.y) + 6 * u * t * (p2.y - p1.y) + 3 * t * t * (p3.y - p2.y)};
    };
    constexpr int kPieces = 4;
    for (int i = 0; i < kPieces; ++i) {
        const float t0 = float(i) / kPieces, t1 = float(i + 1) / kPieces;
        const OutlinePoint a = at(t0), b = at(t1), ta = tangent(t0), tb = tangent(t1);
        // The control point is where the end tangents meet; when they are
        // parallel the midpoint of the chord does.
        const float h = (t1 - t0);
        OutlinePoint c{(a.x + b.x) / 2 + (ta.x - tb.x) * h / 8, (a.y + b.y) / 2 + (ta.y - tb.y) * h / 8};
        s->out->segments.push_back({OutlineSegment::Kind::QuadTo, c, b});
    }
    s->last = p3;
    return 0;
}

} // namespace

struct DeviceFonts::Impl {
    FT_Library library = nullptr;
    std::vector<LoadedFace> faces;         // id = index + 1
    std::map<std::string, int> byPattern;  // "family|b|i" -> id
    std::map<std::string, int> byFile;     // file -> id
    std::unordered_map<char32_t, int> fallbackFor;
    GlyphOutline emptyGlyph;

    int openFile(const std::string& file, int index)
    {
        if (auto it = byFile.find(file); it != byFile.end())
            return it->second;
        if (!library)
            return 0;
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &face) != 0 || !face)
            return 0;
        LoadedFace lf;
        lf.file = file;
        lf.face = face;
        lf.unitsPerEm = face->units_per_EM > 0 ? float(face->units_per_EM) : 1000.f;
        faces.push_back(std::move(lf));
        const int id = int(faces.size());
        byFile[file] = id;
        return id;
    }

    int match(FcPattern* pattern)
    {
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(nullptr, pattern, &result);
        int id = 0;
        if (found) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
                FcPatternGetInteger(found, FC_INDEX, 0, &index);
                id = openFile(reinterpret_cast<const char*>(file), index);
            }
            FcPatternDestroy(found);
        }
        return id;
    }

    LoadedFace* get(int id) { return id >= 1 && id <= int(faces.size()) ? &faces[size_t(id - 1)] : nullptr; }
};

DeviceFonts::DeviceFonts() : m(std::make_unique<Impl>())
{
    FcInit();
    if (FT_Init_FreeType(&m->library) != 0)
        m->library = nullptr;
}

DeviceFonts::~DeviceFonts()
{
    for (auto& f : m->faces)
        if (f.face)
            FT_Done_Face(f.face);
    if (m->library)
        FT_Done_FreeType(m->library);
}

std::string DeviceFonts::mapFamily(const std::string& flashName)
{
    const std::string n = lower(flashName);
    static const std::pair<const char*, const char*> kMap[] = {
        {"_sans", "Liberation Sans"},
        {"_serif", "Liberation Serif"},
        {"_typewriter", "Liberation Mono"},
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"tahoma", "DejaVu Sans"},
        {"verdana", "DejaVu Sans"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
    };
    for (const auto& [from, to] : kMap)
        if (n == from)
            return to;
    if (n.empty())
        return "Liberation Sans";
    return flashName;
}

int DeviceFonts::face(const std::string& family, bool bold, bool italic)
{
    const std::string mapped = mapFamily(family);
    const std::string key = lower(mapped) + (bold ? "|b" : "|") + (italic ? "|i" : "|");
    if (auto it = m->byPattern.find(key); it != m->byPattern.end())
        return it->second;
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(mapped.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    int id = m->match(p);
    FcPatternDestroy(p);
    m->byPattern[key] = id;
    return id;
}

const GlyphOutline& DeviceFonts::glyph(int faceId, char32_t ch)
{
    LoadedFace* f = m->get(faceId);
    if (!f)
        return m->emptyGlyph;
    if (auto it = f->glyphs.find(ch); it != f->glyphs.end())
        return it->second;

    FT_UInt index = FT_Get_Char_Index(f->face, FT_ULong(ch));
    if (index == 0 && ch > 0x20) {
        // Borrow the character from a face that has it.
        auto fb = m->fallbackFor.find(ch);
        int other = 0;
        if (fb != m->fallbackFor.end()) {
            other = fb->second;
        } else {
            FcPattern* p = FcPatternCreate();
            FcCharSet* cs = FcCharSetCreate();
            FcCharSetAddChar(cs, FcChar32(ch));
            FcPatternAddCharSet(p, FC_CHARSET, cs);
            FcPatternAddBool(p, FC_SCALABLE, FcTrue);
            other = m->match(p);
            FcCharSetDestroy(cs);
            FcPatternDestroy(p);
            m->fallbackFor[ch] = other;
            f = m->get(faceId); // faces may have grown: refresh the pointer
        }
        if (other != 0 && other != faceId) {
            LoadedFace* o = m->get(other);
            if (o && FT_Get_Char_Index(o->face, FT_ULong(ch)) != 0) {
                GlyphOutline copy = glyph(other, ch);
                f = m->get(faceId);
                return f->glyphs.emplace(ch, std::move(copy)).first->second;
            }
        }
    }

    GlyphOutline out;
    if (FT_Load_Glyph(f->face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        const float scale = 1.0f / f->unitsPerEm;
        out.advance = float(f->face->glyph->metrics.horiAdvance) * scale;
        if (f->face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline_Funcs funcs{};
            funcs.move_to = moveTo;
            funcs.line_to = lineTo;
            funcs.conic_to = conicTo;
            funcs.cubic_to = cubicTo;
            OutlineSink sink{&out, scale, {}};
            FT_Outline_Decompose(&f->face->glyph->outline, &funcs, &sink);
        }
    }
    return f->glyphs.emplace(ch, std::move(out)).first->second;
}

float DeviceFonts::kerning(int faceId, char32_t left, char32_t right)
{
    LoadedFace* f = m->get(faceId);
    if (!f || !FT_HAS_KERNING(f->face))
        return 0;
    FT_Vector k{};
    if (FT_Get_Kerning(f->face, FT_Get_Char_Index(f->face, left), FT_Get_Char_Index(f->face, right), FT_KERNING_UNSCALED, &k) != 0)
        return 0;
    return float(k.x) / f->unitsPerEm;
}

FaceMetrics DeviceFonts::metrics(int faceId)
{
    FaceMetrics fm;
    LoadedFace* f = m->get(faceId);
    if (!f)
        return fm;
    fm.ascent = float(f->face->ascender) / f->unitsPerEm;
    fm.descent = float(-f->face->descender) / f->unitsPerEm;
    fm.leading = std::max(0.f, float(f->face->height - f->face->ascender + f->face->descender) / f->unitsPerEm);
    return fm;
}

std::string DeviceFonts::faceFile(int faceId) const
{
    LoadedFace* f = m->get(faceId);
    return f ? f->file : std::string();
}

} // namespace rt::text
