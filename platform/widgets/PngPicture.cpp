#include "platform/widgets/PngPicture.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace platform {

bool DrawPngIcon(const QString& path, QPainter& painter, int x, int y)
{
    // 1. Load: a new reader per call, PNG only.
    QImageReader reader(path, "png");
    QImage picture;
    if (!reader.read(&picture))
        return false;
    // 2. Draw at natural size, blending its transparency over the surface.
    painter.drawImage(x, y, picture);
    return true;
}

} // namespace platform
