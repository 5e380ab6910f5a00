#include "runtime/MovieFonts.h"

#include "runtime/MovieLibrary.h"

#include <cctype>

namespace rt {

const text::EmbeddedFont* MovieFonts::embeddedFont(uint16_t fontId)
{
    auto it = m_fonts.find(fontId);
    if (it != m_fonts.end())
        return it->second.get();
    std::unique_ptr<text::EmbeddedFont> font;
    if (const Character* c = m_library.character(fontId); c && c->kind == CharacterKind::Font) {
        if (auto* f1 = c->as<swf::DefineFont>())
            font = std::make_unique<text::EmbeddedFont>(text::EmbeddedFont::fromDefineFont(*f1, c->fontInfo));
        else if (auto* f2 = c->as<swf::DefineFont2>())
            font = std::make_unique<text::EmbeddedFont>(text::EmbeddedFont::fromDefinition(*f2, false));
        else if (auto* f3 = c->as<swf::DefineFont3>())
            font = std::make_unique<text::EmbeddedFont>(text::EmbeddedFont::fromDefinition(*f3, true));
    }
    return (m_fonts[fontId] = std::move(font)).get();
}

const text::EmbeddedFont* MovieFonts::embeddedFontByName(const std::string& name, bool bold, bool italic)
{
    auto lower = [](std::string s) {
        for (auto& ch : s)
            ch = char(std::tolower(uint8_t(ch)));
        return s;
    };
    std::string want = lower(name);
    const text::EmbeddedFont* plain = nullptr;
    for (const swf::Tag& t : m_library.movie().tags) {
        const swf::FontDefinition* def = t.as<swf::DefineFont2>();
        if (!def)
            def = t.as<swf::DefineFont3>();
        // The stored name may carry its terminating zero.
        if (!def || lower(def->name.substr(0, def->name.find('\0'))) != want)
            continue;
        const text::EmbeddedFont* f = embeddedFont(def->fontId);
        if (!f)
            continue;
        if (def->bold == bold && def->italic == italic)
            return f;
        if (!plain)
            plain = f;
    }
    return plain;
}

text::DeviceFonts& MovieFonts::deviceFonts()
{
    if (!m_device)
        m_device = std::make_unique<text::DeviceFonts>();
    return *m_device;
}

} // namespace rt
