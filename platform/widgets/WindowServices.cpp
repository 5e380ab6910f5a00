#include "platform/widgets/WindowServices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace platform {

bool ShellOpen(const QString& target)
{
    if (target.isEmpty())
        return false;
    // A local path opens as a file; anything with a scheme is an address.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}

void SetTopMost(QWidget* window, bool flag)
{
    // Changing a window flag hides a shown window; the position, size and
    // visibility it had are put back.
    if (!window)
        return;
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == flag)
        return;
    const bool visible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, flag);
    window->setGeometry(geometry);
    if (visible)
        window->show();
}

void DragWindow(QWidget* window)
{
    if (window && window->windowHandle())
        window->windowHandle()->startSystemMove();
}

void SizeWindow(QWidget* window)
{
    if (window && window->windowHandle())
        window->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
}

} // namespace platform
