#include "runtime/Bitmap.h"

#include "runtime/BitmapDecoder.h"
#include "runtime/ScriptBitmap.h"

namespace rt {

Bitmap::Bitmap(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::Bitmap, std::move(library), character)
{
}

Bitmap::Bitmap(std::shared_ptr<const MovieLibrary> library, std::shared_ptr<ScriptBitmap> pixels)
    : DisplayObject(DisplayKind::Bitmap, std::move(library), nullptr), m_script(std::move(pixels))
{
}

gfx::BitmapRef Bitmap::pixels() const
{
    if (m_script)
        return m_script->frame();
    if (!m_library || !m_character)
        return nullptr;
    return bitmapOfCharacter(*m_library, *m_character);
}

gfx::Rect Bitmap::localBounds() const
{
    if (m_script) {
        if (m_script->disposed)
            return {};
        return {0, 0, m_script->width * 20.0, m_script->height * 20.0};
    }
    auto bmp = pixels();
    if (!bmp)
        return {};
    return {0, 0, bmp->width() * 20.0, bmp->height() * 20.0};
}

} // namespace rt
