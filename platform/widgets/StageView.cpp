#include "platform/widgets/StageView.h"

#include "runtime/Stage.h"

namespace platform {

StageMapping MapStage(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int width, int height, int scaleMode)
{
    StageMapping m;
    if (xMax <= xMin || yMax <= yMin || width <= 0 || height <= 0 || scaleMode < 0 || scaleMode > 2)
        return m;
    // The runtime draws with this matrix; the pointer goes back through it.
    const gfx::Matrix stage = rt::stageMatrix(swf::Rect{xMin, xMax, yMin, yMax}, width, height, rt::StageScale(scaleMode));
    m.scaleX = stage.a;
    m.scaleY = stage.d;
    m.offsetX = stage.tx;
    m.offsetY = stage.ty;
    return m;
}

} // namespace platform
