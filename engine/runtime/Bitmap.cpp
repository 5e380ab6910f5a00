#include "runtime/Bitmap.h"

#include "runtime/BitmapDecoder.h"

namespace rt {

Bitmap::Bitmap(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::Bitmap, std::move(library), character)
{
}

gfx::Rect Bitmap::localBounds() const
{
    auto bmp = bitmapOfCharacter(*m_library, *m_character);
    if (!bmp)
        return {};
    return {0, 0, bmp->width() * 20.0, bmp->height() * 20.0};
}

} // namespace rt
