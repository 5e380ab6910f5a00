#include "runtime/Video.h"

namespace rt {

Video::Video(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::Video, std::move(library), character)
{
}

gfx::Rect Video::localBounds() const
{
    const auto* stream = m_character ? m_character->as<swf::DefineVideoStream>() : nullptr;
    if (!stream)
        return {};
    return {0, 0, stream->width * 20.0, stream->height * 20.0};
}

} // namespace rt
