#pragma once
// Internal to engine/swf: the readers and writers of the shared record types,
// used by the tag reader and writer. Readers take a BitReader positioned at
// the record and leave failures in it (checked by the caller once per tag);
// writers append to a BitWriter.

#include "base/BitReader.h"
#include "base/BitWriter.h"
#include "swf/Movie.h"

#include <string>
#include <string_view>

namespace swf::detail {

using base::BitReader;
using base::BitWriter;

struct ReadContext {
    uint8_t version = 10;
    const ParseOptions* options = nullptr;
    int spriteDepth = 0;
    std::vector<base::Error>* warnings = nullptr; // lenient parsing notes what it skipped here
    size_t* shapeRecordsLeft = nullptr;           // the movie's budget of decoded shape records
    base::Arena* arena = nullptr;                 // where records' lists go (nullptr: the heap)

    // A string of the file as UTF-8.
    std::string str(std::string_view raw) const;
};

struct WriteContext {
    uint8_t version = 10;
    CodePage codePage = CodePage::Windows1252;

    // A UTF-8 string as the file stores it.
    std::string str(std::string_view utf8) const;
    void cstring(BitWriter& w, std::string_view utf8) const { w.cstring(str(utf8)); }
};

Rect readRect(BitReader& r);
RGBA readRGB(BitReader& r);
RGBA readRGBA(BitReader& r);
Matrix readMatrix(BitReader& r);
CXForm readCXForm(BitReader& r, bool withAlpha);
// The shape readers fill a fresh record in place, and put the lists they
// fill (gradient stops, styles, edges and style changes) into `arena` when
// one is given, else on the heap.
void readGradient(BitReader& r, int shapeVersion, bool focal, Gradient& out, base::Arena* arena = nullptr);
void readFillStyle(BitReader& r, int shapeVersion, FillStyle& out, base::Arena* arena = nullptr);
void readLineStyle(BitReader& r, int shapeVersion, LineStyle& out, base::Arena* arena = nullptr);
void readStyles(BitReader& r, int shapeVersion, ShapeStyles& out, base::Arena* arena = nullptr);
// Records up to and including the end record; `fillBits`/`lineBits` as the shape begins.
// `budget`, when given, is how many records the movie may still decode; it is
// charged with what this shape takes, and the reader fails when it runs out.
void readShapeRecords(BitReader& r, int shapeVersion, unsigned fillBits, unsigned lineBits, Shape& out, size_t* budget = nullptr,
                      base::Arena* arena = nullptr);
// A shape without styles (glyphs, morph edges): the bit counts, then the records.
void readShape(BitReader& r, int shapeVersion, Shape& out, size_t* budget = nullptr, base::Arena* arena = nullptr);
void readShapeWithStyle(BitReader& r, int shapeVersion, ShapeWithStyle& out, size_t* budget = nullptr, base::Arena* arena = nullptr);
MorphFillStyle readMorphFillStyle(BitReader& r);
MorphLineStyle readMorphLineStyle(BitReader& r, int morphVersion);
Filter readFilter(BitReader& r);
std::vector<Filter> readFilterList(BitReader& r);
ClipActions readClipActions(BitReader& r, const ReadContext& ctx, int64_t bodyOffset);
SoundInfo readSoundInfo(BitReader& r);
// Button records up to the end byte; `button2` for DefineButton2's form.
std::vector<ButtonRecord> readButtonRecords(BitReader& r, bool button2);

void writeRect(BitWriter& w, const Rect& rect);
void writeRGB(BitWriter& w, const RGBA& c);
void writeRGBA(BitWriter& w, const RGBA& c);
void writeMatrix(BitWriter& w, const Matrix& m);
void writeCXForm(BitWriter& w, const CXForm& c, bool withAlpha);
void writeGradient(BitWriter& w, const Gradient& g, int shapeVersion, bool focal);
void writeFillStyle(BitWriter& w, const FillStyle& f, int shapeVersion);
void writeLineStyle(BitWriter& w, const LineStyle& l, int shapeVersion);
// The styles and the fill/line bit counts that follow them; returns the counts.
void writeStyles(BitWriter& w, const ShapeStyles& styles, int shapeVersion, unsigned& fillBits, unsigned& lineBits);
void writeShapeRecords(BitWriter& w, const Shape& shape, int shapeVersion, unsigned fillBits, unsigned lineBits);
// Bits for the style indices of a shape without its own styles.
void writeShape(BitWriter& w, const Shape& shape, int shapeVersion);
void writeShapeWithStyle(BitWriter& w, const ShapeWithStyle& s, int shapeVersion);
void writeMorphFillStyle(BitWriter& w, const MorphFillStyle& f);
void writeMorphLineStyle(BitWriter& w, const MorphLineStyle& l, int morphVersion);
void writeFilter(BitWriter& w, const Filter& f);
void writeFilterList(BitWriter& w, const std::vector<Filter>& filters);
void writeClipActions(BitWriter& w, const ClipActions& c, const WriteContext& ctx);
void writeSoundInfo(BitWriter& w, const SoundInfo& s);
void writeButtonRecords(BitWriter& w, const std::vector<ButtonRecord>& records, bool button2);

} // namespace swf::detail
