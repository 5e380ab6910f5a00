#pragma once
// 8-bit text of SWF 1-5 movies to UTF-8 and back. Both code pages map all 256
// byte values (the few holes of the Windows tables map to the C1 controls of
// the same value), so decoding and encoding back is exact.

#include "swf/Movie.h"

#include <string>
#include <string_view>

namespace swf {

std::string decodeCodePage(std::string_view bytes, CodePage page);
// Characters the code page cannot show become '?'.
std::string encodeCodePage(std::string_view utf8, CodePage page);

} // namespace swf
