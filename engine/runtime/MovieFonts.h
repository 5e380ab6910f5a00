#pragma once
// The fonts of one movie for text drawing: its embedded fonts (DefineFont
// 1-3, with DefineFontInfo for version 1), decoded on first use, by id and
// by name, and the device fonts of the machine for fields that use them.
// Owned by the MovieLibrary (created on first use), so every text field and
// static text of the movie shares it. UI thread only.

#include "runtime/text/DeviceFonts.h"
#include "runtime/text/EmbeddedFont.h"
#include "runtime/text/TextField.h"

#include <map>
#include <memory>

namespace rt {

class MovieLibrary;

class MovieFonts : public text::FontProvider {
public:
    explicit MovieFonts(const MovieLibrary& library) : m_library(library) {}

    const text::EmbeddedFont* embeddedFont(uint16_t fontId) override;
    const text::EmbeddedFont* embeddedFontByName(const std::string& name, bool bold, bool italic) override;
    text::DeviceFonts& deviceFonts() override;

private:
    const MovieLibrary& m_library;
    std::map<uint16_t, std::unique_ptr<text::EmbeddedFont>> m_fonts; // null entry: not a usable font
    std::unique_ptr<text::DeviceFonts> m_device;
};

} // namespace rt
