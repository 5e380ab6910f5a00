#pragma once
// TextField: the state and behaviour of one edit-text instance (a
// DefineEditText placed on the stage or a field made by a script): its styled
// text, formats, box, scrolling, selection and keyboard editing, and how it
// draws. The display object that shows it owns one and forwards to it; the
// script side maps TextField's properties onto its members. Everything runs on
// the runtime's thread.
//
// Units: the box and bounds are in twips (as every character's geometry);
// formats, scroll offsets and text metrics are in pixels, as scripts see them.

#include "gfx/DisplayList.h"
#include "runtime/text/EmbeddedFont.h"
#include "runtime/text/TextFormat.h"
#include "runtime/text/TextLayout.h"
#include "swf/Tags.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace rt::text {

// Where a field finds its fonts. Owned by the movie library; outlives fields.
class FontProvider {
public:
    virtual ~FontProvider() = default;
    virtual const EmbeddedFont* embeddedFont(uint16_t fontId) = 0;
    // An embedded font by its name and style (fields refer to fonts by name in formats).
    virtual const EmbeddedFont* embeddedFontByName(const std::string& name, bool bold, bool italic) = 0;
    virtual DeviceFonts& deviceFonts() = 0;
};

// Device fonts only: fields outside a movie (tools, scripts' measurements, tests).
class DeviceFontProvider : public FontProvider {
public:
    const EmbeddedFont* embeddedFont(uint16_t) override { return nullptr; }
    const EmbeddedFont* embeddedFontByName(const std::string&, bool, bool) override { return nullptr; }
    DeviceFonts& deviceFonts() override { return m_device; }

private:
    DeviceFonts m_device;
};

enum class AutoSize : uint8_t { None, Left, Center, Right };

// Keys the field understands while it has focus (the runtime maps its own codes).
enum class EditKey : uint8_t { Backspace, Delete, Left, Right, Up, Down, Home, End, Enter, SelectAll };

class TextField {
public:
    // A field of the given definition; fonts come from `fonts`.
    TextField(const swf::DefineEditText& def, FontProvider& fonts, int swfVersion = 8);
    // An empty dynamic field of the given box (twips), as createTextField makes.
    TextField(double x, double y, double width, double height, FontProvider& fonts);

    // --- Text ---------------------------------------------------------------------
    std::string text() const;                 // UTF-8, '\r' between paragraphs
    void setText(const std::string& utf8);    // in the new-text format
    std::string htmlText() const;             // the html form when html is on, else the text
    void setHtmlText(const std::string& utf8);
    size_t length() const { return m_text.text.size(); }
    const StyledText& styled() const { return m_text; }

    void replaceText(size_t begin, size_t end, const std::string& utf8);
    void replaceSel(const std::string& utf8);

    // --- Formats --------------------------------------------------------------------
    // The format of [begin, end): fields on which the range disagrees are unset.
    TextFormat getTextFormat(std::optional<size_t> begin = {}, std::optional<size_t> end = {}) const;
    void setTextFormat(const TextFormat& f, std::optional<size_t> begin = {}, std::optional<size_t> end = {});
    const TextFormat& newTextFormat() const { return m_newFormat; }
    void setNewTextFormat(const TextFormat& f) { m_newFormat.mergeFrom(f); }

    // --- Flags ------------------------------------------------------------------------
    bool html = false;
    bool multiline = false;
    bool wordWrap = false;
    bool password = false;
    bool selectable = true;
    bool input = false;      // type "input", else "dynamic"
    bool border = false;
    bool background = false;
    bool embedFonts = false; // use the movie's outlines instead of device fonts
    bool condenseWhite = false;
    uint32_t borderColor = 0x000000;     // 0xRRGGBB
    uint32_t backgroundColor = 0xFFFFFF; // 0xRRGGBB
    int maxChars = 0;                    // 0: no limit
    std::string restrict;                // characters input may enter; empty: any
    std::string variable;                // the variable the field shows, "" for none
    // Anti-aliasing settings scripts read back (CSMTextSettings gives the
    // placed ones): the advanced renderer, grid fitting 0 none, 1 pixel,
    // 2 subpixel, and its thickness and sharpness.
    bool advancedAntiAlias = false;
    uint8_t gridFit = 1;
    double thickness = 0, sharpness = 0;
    bool mouseWheelEnabled = true;
    int swfVersion = 8; // of the movie the field belongs to (html parsing differs)
    // A style sheet is attached: htmlText is parsed as HTML whatever `html`
    // says, and reads back the source it was given.
    void setStyleSheet(bool attached);
    bool hasStyleSheet() const { return m_styled; }

    uint32_t textColor() const { return m_newFormat.color.value_or(0); }
    void setTextColor(uint32_t rgb); // every character and the new-text format
    AutoSize autoSize() const { return m_autoSize; }
    void setAutoSize(AutoSize a);

    // --- Geometry ---------------------------------------------------------------------
    // The field's box in its own coordinates, twips; autoSize moves and sizes it.
    gfx::Rect bounds() const;
    void setSize(double widthTwips, double heightTwips);
    float textWidth();  // pixels
    float textHeight(); // pixels

    // --- Scrolling (lines from 1; hscroll in pixels) ------------------------------
    int scroll() const { return m_scroll; }
    void setScroll(int line);
    int maxScroll();
    int bottomScroll();
    int hscroll() const { return m_hscroll; }
    void setHscroll(int px);
    int maxHscroll();

    // --- Focus, caret, selection, editing -------------------------------------------
    bool focused() const { return m_focused; }
    void setFocus(bool f);
    size_t caret() const { return m_caret; }
    size_t selectionBegin() const { return std::min(m_selAnchor, m_caret); }
    size_t selectionEnd() const { return std::max(m_selAnchor, m_caret); }
    void setSelection(size_t begin, size_t end);
    // Input of a typed character; returns true when the text changed.
    bool typeChar(char32_t ch);
    // An editing key; `shift` extends the selection.
    bool pressKey(EditKey key, bool shift = false);
    std::string selectedText() const;
    // True once after the user changed the text (typing, deleting, cut,
    // paste); a variable the field is bound to takes the text then.
    bool takeUserEdit() { return std::exchange(m_userEdited, false); }
    // The character under a point of the field's local space (pixels from the box's corner).
    size_t charIndexAt(float x, float y);
    // The link (<a href>) of the character under a point of the field's local
    // space (pixels from the box's corner), with its window; empty when the
    // point is on no linked character.
    std::string linkAt(float x, float y, std::string* target = nullptr);
    // Mouse on the field: press places the caret, drag extends the selection.
    void mouseDown(float x, float y, bool shift = false);
    void mouseDrag(float x, float y);

    // True when the restrict and maxChars rules accept ch now.
    bool accepts(char32_t ch) const;
    // The character restrict lets in for a typed ch (a letter may change its
    // case), or nothing.
    std::optional<char32_t> restrictedChar(char32_t ch) const;

    // --- Clipboard --------------------------------------------------------------------
    // The selected text for Copy and Cut, or nothing when there is none to give:
    // an empty selection, or a password field (which never hands its text out).
    std::optional<std::string> copyableText() const;
    // Cut: the selection leaves the field (input fields only). True when it changed.
    bool cutSelection();
    // Paste: replaces the selection with the characters restrict and maxChars
    // let in. Nothing happens for an empty clipboard text, so a selection is
    // not lost to it. True when the text changed.
    bool paste(const std::string& utf8);

    // --- Drawing ------------------------------------------------------------------------
    // Background, border, and the visible text clipped to the box. `toDevice`
    // maps the field's twips to device pixels.
    void draw(gfx::DisplayList& out, const gfx::Matrix& toDevice, const gfx::ColorTransform& cxform);
    // The current layout (rebuilt only after a change).
    const TextLayoutResult& layout();

private:
    void initFormats(const TextFormat& base);
    void changed();
    void applyAutoSize();
    std::u32string normalizeInput(const std::string& utf8, bool joinCrLf = false) const;
    GlyphSource& glyphSource();
    void ensureCaretVisible();
    // The selection's boxes; dx, dy: where the text's origin lies in the field (twips).
    void drawSelection(gfx::DisplayList& out, const gfx::Matrix& toDevice, double dx, double dy);

    FontProvider& m_fonts;
    StyledText m_text;
    bool m_styled = false;
    std::optional<std::string> m_htmlSource; // what a styled field's htmlText was set to
    TextFormat m_newFormat;
    AutoSize m_autoSize = AutoSize::None;
    gfx::Rect m_box; // twips
    int m_scroll = 1;
    int m_hscroll = 0;
    bool m_focused = false;
    bool m_userEdited = false;
    size_t m_caret = 0, m_selAnchor = 0;
    bool m_dirty = true;
    TextLayoutResult m_layout;
    gfx::ShapeRef m_textShape; // cached with the layout
    std::optional<DeviceGlyphSource> m_device;
    std::optional<EmbeddedGlyphSource> m_embedded;
};

} // namespace rt::text
