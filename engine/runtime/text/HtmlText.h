#pragma once
// The HTML subset of Flash text fields, both ways: parsing htmlText into styled
// text, and writing styled text back as the htmlText a field reports.
//
// Tags: <p align=…>, <br>, <b>, <i>, <u>, <font face= size= color= letterSpacing=
// kerning=>, <a href= target=>, <li>, <textformat blockindent= indent= leading=
// leftmargin= rightmargin= tabstops=>, <span>, <img> (ignored); entities &lt;
// &gt; &amp; &quot; &apos; &nbsp; and numeric ones. Unknown tags are dropped,
// their text kept; a closing tag that does not name the innermost open tag is
// ignored. Malformed markup never fails: what cannot be read as a tag is text.
//
// Line ends from tags: <br> ends a line, an opening <li> starts one (unless
// one has just begun) and every </li> ends one; an opening <p> starts none,
// and its close ends the line once however deeply <p> were nested. From SWF 7
// on a single-line field takes no line ends from tags. Before SWF 8 runs of
// text between tags that hold nothing but white space are dropped, and FONT
// has no kerning.

#include "runtime/text/TextFormat.h"

#include <string>

namespace rt::text {

struct HtmlOptions {
    bool condenseWhite = false; // collapse runs of white space, drop line ends
    bool multiline = true;      // false (from SWF 7 on): tags add no paragraph ends
    int swfVersion = 8;         // of the movie the field belongs to
};

// Parses html (UTF-8) with `base` as the format in force outside any tag.
StyledText parseHtml(const std::string& html, const TextFormat& base, const HtmlOptions& options = {});

// Writes the text back in the form a field's htmlText reads: every paragraph as
// <P ALIGN="…"><FONT FACE="…" SIZE="…" COLOR="#RRGGBB" LETTERSPACING="…"
// KERNING="…">…</FONT></P>, with <B>, <I>, <U>, <A> and <TEXTFORMAT> where set.
std::string toHtml(const StyledText& text);

} // namespace rt::text
