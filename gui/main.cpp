// vellumo: the player. app::Main does the start-up and loads the main window.

#include "app/Startup.h"
#include "player/Player.h"

int main(int argc, char** argv)
{
    return app::Main(argc, argv, [](const QString& argument) { player::LoadPlayer(argument); });
}
