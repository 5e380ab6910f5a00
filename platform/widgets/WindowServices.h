#pragma once
// Module Services: the small window services that the main window, skins and
// dialogs share. Each is a few lines over Qt; all run on the user-interface
// thread.

#include <QString>

class QWidget;

namespace platform {

// Asks the desktop to open a document or an address ("Open" of the shell).
// Returns false when nothing could open it; callers report nothing then.
bool ShellOpen(const QString& target);

// Puts a top-level window on or off the top-most layer without moving or
// sizing it.
void SetTopMost(QWidget* window, bool flag);

// Hands the window to the window system for moving (DragWindow) or for sizing
// from its bottom-right corner (SizeWindow) with the mouse.
void DragWindow(QWidget* window);
void SizeWindow(QWidget* window);

} // namespace platform
