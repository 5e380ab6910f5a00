#pragma once
// Start-up of the player: Main and InitApp.

namespace app {

// The entry of the program's own logic: fixes the folders, recreates the log,
// writes the environment into it and runs the main window until it quits.
int Main(int argc, char** argv);

} // namespace app
