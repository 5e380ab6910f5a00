#pragma once
// ReportError: writes the current run-time error into the log and shows it to
// the user. The program core knows no widgets: the GUI installs the presenter
// (the error dialog); without one (the CLI, tests) the error goes to stderr.

#include "app/AppError.h"

#include <functional>

namespace app {

// Shows one report to the user; returns when the user chose to go on.
using ErrorPresenter = std::function<void(const AppError& error, const QString& label, const QString& details)>;

void setErrorPresenter(ErrorPresenter presenter);

// Logs the error block and presents the error. label is a short Russian phrase
// naming the failed operation; details may be empty or several CR LF lines.
void ReportError(const AppError& error, const QString& label, const QString& details = {});

} // namespace app
