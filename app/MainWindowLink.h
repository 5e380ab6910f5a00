#pragma once
// What the application core needs to know of the main window without depending
// on it: the main window registers these when it loads. The error dialog uses
// them to pause the status timer, to follow the top-most state and to quit.

#include <QString>

#include <functional>

class QWidget;

namespace app {

struct MainWindowLink {
    QWidget* window = nullptr;                       // owner of modal dialogs
    std::function<bool()> statusTimerEnabled;        // tmrUpdate running?
    std::function<void(bool)> setStatusTimerEnabled; // switch tmrUpdate
    std::function<bool()> topMostChecked;            // mnuTopMost carries a check mark
    std::function<void(const QString& reason, bool save)> quit; // Player.Quit
};

// The registered link; empty members when no main window exists (CLI, tests).
MainWindowLink& mainWindowLink();

} // namespace app
