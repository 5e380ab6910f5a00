/*
 * Turns a JSON list of input events into ScriptedEvent records and replays them into a Player in
 * stretches that end at Wait events. InputScript::parse() has JsonReader build a whole Json tree,
 * then copies the fields it knows from each array item, with readKey() and firstCodepoint()
 * turning names and characters into codes. playUntilWait() continues where the last call stopped,
 * through m_next, so a script is played by calling it until finished() holds. The pixel ratio is
 * applied during replay, so it must be set before the events it should affect are played.
 */
#include "runtime/input/InputScript.h"
#include "base/Utf8.h"

#include "runtime/Player.h"
#include "runtime/input/Keys.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

namespace rt::input {

namespace {

// Just enough JSON for event lists: values nest at most kMaxDepth deep, so a
// hostile file cannot exhaust the stack.
struct JsonField;

// The type tells which member carries the value; a Bool uses number, as 1 or 0. The other members
// keep their defaults, so items is empty for a non-array and field() finds nothing in a
// non-object, and callers can probe either without checking the type first.
struct Json {
    enum class Type : uint8_t { Null, Bool, Number, String, Array, Object } type = Type::Null;
    double number = 0;
    std::string string;
    std::vector<Json> items;                          // arrays
    // JsonField is still incomplete here, which std::vector permits as long as the type is
    // complete before the vector is used. That is why field() is defined below JsonField.
    std::vector<JsonField> fields; // objects, in order

    const Json* field(std::string_view name) const;
};

struct JsonField {
    std::string key;
    Json value;
};

// A linear search, so the first of several equal keys wins. The pointer leads into this value's
// own fields and holds only while they are unchanged.
const Json* Json::field(std::string_view name) const
{
    for (auto& [k, v] : fields)
        if (k == name)
            return &v;
    return nullptr;
}

// The outermost value has depth 0 and the test is "greater than", so a value at depth 64 is still
// read and one at depth 65 makes the parse fail.
constexpr int kMaxDepth = 64;

// A recursive descent reader over a view: the text must outlive the reader. m_pos only moves
// forward, so a failed read cannot be retried on the same object.
class JsonReader {
public:
    explicit JsonReader(std::string_view s) : m_s(s) {}

    // Chooses the kind of value by its first character and stops just behind the value; text that
    // follows is left for atEnd() to judge. `out` must be a fresh Json, and after false it may be
    // half filled.
    bool read(Json& out, int depth = 0)
    {
        skipSpace();
        if (m_pos >= m_s.size() || depth > kMaxDepth)
            return false;
        char c = m_s[m_pos];
        if (c == '[') {
            out.type = Json::Type::Array;
            ++m_pos;
            skipSpace();
            // The empty array needs its own test because the loop demands a value after every '['
            // or ','. For the same reason "[1,]" fails: read() meets ']' where a value should
            // start.
            if (peek(']'))
                return ++m_pos, true;
            for (;;) {
                // The element is created first and filled in place. The reference stays valid
                // because the nested call only grows vectors inside that element.
                out.items.emplace_back();
                if (!read(out.items.back(), depth + 1))
                    return false;
                skipSpace();
                if (peek(','))
                    ++m_pos;
                else if (peek(']'))
                    return ++m_pos, true;
                else
                    return false;
            }
        }
        if (c == '{') {
            out.type = Json::Type::Object;
            ++m_pos;
            skipSpace();
            if (peek('}'))
                return ++m_pos, true;
            for (;;) {
                skipSpace();
                std::string key;
                // peek() has to come first, since readString() steps over one character without
                // looking at it.
                if (!peek('"') || !readString(key))
                    return false;
                skipSpace();
                if (!peek(':'))
                    return false;
                ++m_pos;
                out.fields.push_back({std::move(key), Json{}});
                if (!read(out.fields.back().value, depth + 1))
                    return false;
                skipSpace();
                if (peek(','))
                    ++m_pos;
                else if (peek('}'))
                    return ++m_pos, true;
                else
                    return false;
            }
        }
        if (c == '"') {
            out.type = Json::Type::String;
            return readString(out.string);
        }
        // substr() shortens its result at the end of the text, so a cut-off word such as "tru"
        // compares unequal and nothing is read out of bounds.
        if (m_s.substr(m_pos, 4) == "true" || m_s.substr(m_pos, 5) == "false") {
            out.type = Json::Type::Bool;
            out.number = m_s[m_pos] == 't';
            m_pos += m_s[m_pos] == 't' ? 4 : 5;
            return true;
        }
        // The type is not set here: a fresh Json is already Null.
        if (m_s.substr(m_pos, 4) == "null") {
            m_pos += 4;
            return true;
        }
        // What remains can only be a number. The loop gathers every character a number may contain
        // and leaves the grammar to strtod: "1.5e3" gives 1500, while "1-2" is gathered whole but
        // strtod stops at the '-', so the read fails.
        size_t end = m_pos;
        while (end < m_s.size() && (std::isdigit(uint8_t(m_s[end])) || std::string_view("+-.eE").find(m_s[end]) != std::string_view::npos))
            ++end;
        if (end == m_pos)
            return false;
        // strtod needs a terminated string, which a view into the middle of the text is not.
        std::string digits(m_s.substr(m_pos, end - m_pos));
        char* stop = nullptr;
        out.type = Json::Type::Number;
        out.number = std::strtod(digits.c_str(), &stop);
        m_pos = end;
        return stop && *stop == 0;
    }

    // Allows trailing white space, such as a final newline, but no second value.
    bool atEnd()
    {
        skipSpace();
        return m_pos == m_s.size();
    }

private:
    std::string_view m_s;
    size_t m_pos = 0;

    // False at the end of the text, so callers need no bounds check of their own.
    bool peek(char c) const { return m_pos < m_s.size() && m_s[m_pos] == c; }
    void skipSpace()
    {
        while (m_pos < m_s.size() && (m_s[m_pos] == ' ' || m_s[m_pos] == '\n' || m_s[m_pos] == '\r' || m_s[m_pos] == '\t'))
            ++m_pos;
    }

    // Reads exactly four hex digits, each shifting the earlier ones up by four bits: "00e9" gives
    // 14 * 16 + 9 = 233. After a bad digit m_pos has already moved, which does no harm because the
    // whole parse then fails.
    bool hex4(uint32_t& v)
    {
        if (m_pos + 4 > m_s.size())
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = m_s[m_pos++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= uint32_t(h - '0');
            else if (h >= 'a' && h <= 'f') v |= uint32_t(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= uint32_t(h - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool readString(std::string& out)
    {
        ++m_pos; // the opening quote
        while (m_pos < m_s.size()) {
            char c = m_s[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_s.size())
                return false;
            char e = m_s[m_pos++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(cp))
                    return false;
                // A surrogate pair spells one character beyond the first plane.
                if (cp >= 0xD800 && cp < 0xDC00 && m_s.substr(m_pos, 2) == "\\u") {
                    m_pos += 2;
                    uint32_t lo = 0;
                    if (!hex4(lo))
                        return false;
                    if (lo >= 0xDC00 && lo < 0xE000)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                base::appendUtf8(out, cp);
                break;
            }
            // Covers the escaped quote, backslash and slash, which stand for themselves.
            default: out += e; break;
            }
        }
        return false;
    }
};

// The first character of a UTF-8 text, or 0.
uint32_t firstCodepoint(const std::string& s)
{
    if (s.empty())
        return 0;
    auto b = uint8_t(s[0]);
    // The lead byte tells how many continuation bytes follow. 0x80 to 0xBF is itself a
    // continuation byte and cannot start a character, hence -1.
    int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || s.size() < size_t(extra) + 1)
        return 0;
    // The mask removes the length bits of the lead byte, and each further byte adds six bits. For
    // C3 A9 that is 3, then 3 * 64 + 41 = 233.
    uint32_t cp = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    for (int i = 1; i <= extra; ++i)
        cp = (cp << 6) | (uint8_t(s[size_t(i)]) & 0x3F);
    return cp;
}

// The key of a KeyDown/KeyUp: its code and the character it types.
void readKey(const Json* key, ScriptedEvent& e)
{
    // Both codes stay 0, and playUntilWait() sends no key event without a key code.
    if (!key)
        return;
    // A named key gets the character asciiForKey() lists for it: "Enter" gives 13 and 13,
    // "ArrowLeft" gives key code 37 and character 0.
    if (key->type == Json::Type::String) {
        e.keyCode = keyCodeForName(key->string);
        e.charCode = asciiForKey(e.keyCode);
        return;
    }
    // Here the character comes first and the key follows from it: "a" and "A" both give key code
    // 65, with characters 97 and 65. A character without a known key leaves the key code 0, so the
    // event is not sent.
    if (const Json* ch = key->field("Char"); ch && ch->type == Json::Type::String) {
        e.charCode = firstCodepoint(ch->string);
        e.keyCode = keyCodeForChar(char32_t(e.charCode)).value_or(0);
    }
}

} // namespace

// Looks in the table first, then tries the numbered keys. Names are case-sensitive, and left and
// right modifiers share one code. Letters and digits are not names here; a script gives them as
// "Char".
uint16_t keyCodeForName(std::string_view name)
{
    static const std::map<std::string_view, uint16_t> names = {
        {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab}, {"Enter", KeyCode::Enter},
        {"NumpadEnter", KeyCode::NumpadEnter}, {"LeftShift", KeyCode::Shift}, {"RightShift", KeyCode::Shift},
        {"Shift", KeyCode::Shift}, {"LeftControl", KeyCode::Control}, {"RightControl", KeyCode::Control},
        {"Control", KeyCode::Control}, {"LeftAlt", KeyCode::Alt}, {"RightAlt", KeyCode::Alt}, {"Alt", KeyCode::Alt},
        {"Pause", KeyCode::Pause}, {"CapsLock", KeyCode::CapsLock}, {"Escape", KeyCode::Escape},
        {"Space", KeyCode::Space}, {"PageUp", KeyCode::PageUp}, {"PageDown", KeyCode::PageDown},
        {"End", KeyCode::End}, {"Home", KeyCode::Home}, {"ArrowLeft", KeyCode::Left}, {"ArrowUp", KeyCode::Up},
        {"ArrowRight", KeyCode::Right}, {"ArrowDown", KeyCode::Down}, {"Insert", KeyCode::Insert},
        {"Delete", KeyCode::Delete}, {"NumLock", KeyCode::NumLock}, {"ScrollLock", KeyCode::ScrollLock},
    };
    if (auto it = names.find(name); it != names.end())
        return it->second;
    // "F5" gives 112 + 5 - 1 = 116. "F0" and "F16" fall outside the range and end at 0.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = std::atoi(std::string(name.substr(1)).c_str());
        if (n >= 1 && n <= 15)
            return uint16_t(KeyCode::F1 + n - 1);
    }
    // "Numpad7" gives 96 + 7 = 103.
    if (name.size() == 7 && name.substr(0, 6) == "Numpad" && name[6] >= '0' && name[6] <= '9')
        return uint16_t(KeyCode::Numpad0 + (name[6] - '0'));
    return 0;
}

base::Expected<InputScript> InputScript::parse(std::string_view json)
{
    Json root;
    JsonReader reader(json);
    // read() is content with one value, so atEnd() is needed to refuse text behind it.
    if (!reader.read(root) || !reader.atEnd())
        return base::unexpected("the input events are not valid JSON");
    if (root.type != Json::Type::Array)
        return base::unexpected("the input events are not a JSON array");
    using K = ScriptedEvent::Kind;
    static const std::map<std::string_view, K> kinds = {
        {"Wait", K::Wait}, {"MouseMove", K::MouseMove}, {"MouseDown", K::MouseDown}, {"MouseUp", K::MouseUp},
        {"KeyDown", K::KeyDown}, {"KeyUp", K::KeyUp}, {"TextInput", K::TextInput}, {"TextControl", K::TextControl},
        {"SetClipboardText", K::SetClipboardText}, {"FocusLost", K::FocusLost}, {"FocusGained", K::FocusGained},
    };
    InputScript script;
    // Every item yields one event, even one that is not an object or has no known type; such an
    // event stays Unknown. Missing fields or fields of the wrong type leave the defaults instead
    // of failing the parse.
    for (const Json& item : root.items) {
        ScriptedEvent e;
        const Json* type = item.field("type");
        if (type && type->type == Json::Type::String)
            if (auto it = kinds.find(type->string); it != kinds.end())
                e.kind = it->second;
        if (const Json* pos = item.field("pos"); pos && pos->items.size() >= 2) {
            e.x = pos->items[0].number;
            e.y = pos->items[1].number;
        }
        if (const Json* btn = item.field("btn"); btn && btn->type == Json::Type::String)
            e.button = btn->string == "Right" ? ScriptedEvent::Button::Right
                     : btn->string == "Middle" ? ScriptedEvent::Button::Middle
                                               : ScriptedEvent::Button::Left;
        readKey(item.field("key"), e);
        // Read after "key", so a "codepoint" replaces the character the key gave.
        if (const Json* cp = item.field("codepoint"); cp && cp->type == Json::Type::String)
            e.charCode = firstCodepoint(cp->string);
        if (const Json* code = item.field("code"); code && code->type == Json::Type::String)
            e.text = code->string;
        // Read after "code", so "text" wins if an item has both.
        if (const Json* text = item.field("text"); text && text->type == Json::Type::String)
            e.text = text->string;
        script.m_events.push_back(std::move(e));
    }
    return script;
}

void InputScript::playUntilWait(Player& player)
{
    using K = ScriptedEvent::Kind;
    using B = ScriptedEvent::Button;
    // Scripts carry typed text and editing commands as events of their own.
    player.input().setSeparateTextInput(true);
    // Positions count in pixels from the corner of the movie's frame, which
    // need not sit at the stage origin.
    const swf::Rect frame = player.stageRect();
    while (m_next < m_events.size()) {
        // m_next moves on before the event is handled, so returning at a Wait has already consumed
        // it. The scaling below works on a copy, which keeps the stored event unchanged.
        ScriptedEvent e = m_events[m_next++];
        e.x /= m_ratio;
        e.y /= m_ratio;
        // The player takes twips, 20 to a pixel. With a ratio of 2 and a frame starting at 200, x
        // = 100 becomes 50 pixels and then 50 * 20 + 200 = 1200.
        const gfx::Point at{e.x * 20 + frame.xMin, e.y * 20 + frame.yMin};
        switch (e.kind) {
        case K::Wait:
            return;
        case K::MouseMove:
            player.mouseMove(at.x, at.y);
            break;
        case K::MouseDown:
            // A press happens where the pointer is: it moves there first.
            if (player.input().position() != at)
                player.mouseMove(at.x, at.y);
            if (e.button == B::Left)
                player.mouseDown();
            else
                player.input().otherButton(e.button == B::Right ? KeyCode::RightButton : KeyCode::MiddleButton, true);
            break;
        case K::MouseUp:
            // As with a press, the pointer moves first, so the release is judged at the event's
            // own position.
            if (player.input().position() != at)
                player.mouseMove(at.x, at.y);
            if (e.button == B::Left)
                player.mouseUp();
            else
                player.input().otherButton(e.button == B::Right ? KeyCode::RightButton : KeyCode::MiddleButton, false);
            break;
        case K::KeyDown:
            if (e.keyCode)
                player.keyDown(e.keyCode, e.charCode);
            break;
        case K::KeyUp:
            if (e.keyCode)
                player.keyUp(e.keyCode, e.charCode);
            break;
        case K::TextInput:
            if (e.charCode)
                player.input().textInput(e.charCode);
            break;
        case K::TextControl:
            player.input().textControl(e.text);
            break;
        case K::FocusLost:
            player.input().windowFocus(false);
            break;
        case K::FocusGained:
            player.input().windowFocus(true);
            break;
        case K::SetClipboardText:
            player.clipboard().setText(e.text);
            break;
        case K::Unknown:
            break;
        }
    }
}

} // namespace rt::input
