#pragma once
// The PNG picture component: loads a PNG file and draws it at its natural size
// at a point of a drawing surface. Nothing is cached between calls: every call
// reads the file again, so an icon set changed on disk shows at once.

#include <QString>

class QPainter;

namespace platform {

// Draws the PNG file path with its top-left corner at (x, y) pixels of
// painter's surface. A missing or unreadable file draws nothing and reports
// nothing. Returns whether the picture was loaded.
bool DrawPngIcon(const QString& path, QPainter& painter, int x, int y);

} // namespace platform
