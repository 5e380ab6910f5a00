#include "platform/widgets/StageView.h"

#include <algorithm>

namespace platform {

StageMapping MapStage(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int width, int height, int scaleMode)
{
    StageMapping m;
    const double stageW = double(xMax) - xMin; // twips
    const double stageH = double(yMax) - yMin;
    if (stageW <= 0 || stageH <= 0 || width <= 0 || height <= 0)
        return m;
    double sx = width / stageW;
    double sy = height / stageH;
    if (scaleMode == 0)
        sx = sy = std::min(sx, sy);
    else if (scaleMode == 1)
        sx = sy = std::max(sx, sy);
    m.scaleX = sx;
    m.scaleY = sy;
    // Centred: the stage's middle on the control's middle.
    m.offsetX = (width - stageW * sx) / 2 - xMin * sx;
    m.offsetY = (height - stageH * sy) / 2 - yMin * sy;
    return m;
}

} // namespace platform
