#pragma once
// Start-up of the player: Main and InitApp.

#include <QString>

#include <functional>

namespace app {

// Loads the main window; argument is the command-line tail exactly as received
// (its quotes are removed by the main window's load handler).
using MainWindowLoader = std::function<void(const QString& argument)>;

// The entry of the program's own logic: creates the application object, fixes
// the folders, recreates the log, writes the environment into it, loads the
// main window and runs the message loop until the main window quits.
int Main(int argc, char** argv, const MainWindowLoader& loadMainWindow);

// Steps 3 to 9 of the start-up: InitApp, the environment entries of the log and
// the main window's loader. Each step that fails is reported with the start-up
// label and the next one follows.
void RunStartup(const QString& appFolder, const QString& argument, const MainWindowLoader& loadMainWindow);

// Sets the five folder values from appFolder (ending with "/"), deletes any
// previous log and writes the log header and opening entries. Raises AppError
// when the log cannot be recreated; the folder values set before stay set.
void InitApp(const QString& appFolder);

// The command-line tail: every argument after the program name, joined by blanks.
QString CommandLineTail(int argc, char** argv);

} // namespace app
