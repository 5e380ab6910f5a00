// Window modes: full screen, maximised and minimised, the menu bar, top-most.

#include "app/AppError.h"
#include "platform/widgets/WindowServices.h"
#include "player/Player.h"

#include <QAction>
#include <QMenuBar>

namespace player {

void Player::FullScreen(bool FS)
{
    // 1. - 2. Errors are ignored; a mode already in force is not redone.
    if (mnuFullScreen->isChecked() == FS)
        return;
    app::IgnoreErrors([&] {
        // 3. Through the normal state.
        setWindowState(Qt::WindowNoState);
        // 4. The caption goes aside while there is no frame, and comes back
        // with it (it may have changed meanwhile).
        if (FS)
            m_savedCaption = windowTitle();
        // 5. Both marks.
        mnuFullScreen->setChecked(FS);
        mnuPopFullScreen->setChecked(FS);
        // 6. FIXME: SetView("viewFullScreen") / SetView("viewNormal") arrive
        // with the skin engine. Here the window covers the whole screen
        // without a frame, as a full-screen window.
        if (FS) {
            showFullScreen();
        } else {
            setWindowTitle(m_savedCaption);
            ZoomWindow(0);
        }
    });
}

void Player::ZoomWindow(int16_t State)
{
    switch (State) {
    case 0:
        showNormal();
        break;
    case 1:
        showMaximized();
        break;
    default:
        if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
            showNormal();
        else
            showMaximized();
        break;
    }
}

void Player::Minimize()
{
    showMinimized();
}

void Player::ToggleMenu()
{
    // 1. - 2. The mark, copied into MenuBar.
    mnuMenuBar->setChecked(!mnuMenuBar->isChecked());
    MenuBar = mnuMenuBar->isChecked();
    // 3. FIXME: UpdateRegion(true) arrives with the window shapes; here the
    // bar itself shows or hides. Its items stay on the window, so their
    // shortcuts keep working while it is hidden.
    menuBar()->setVisible(MenuBar);
}

void Player::onTopMost(bool wasChecked)
{
    mnuTopMost->setChecked(!wasChecked);
    platform::SetTopMost(this, mnuTopMost->isChecked());
}

} // namespace player
