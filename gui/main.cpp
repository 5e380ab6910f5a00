// vellumo: the player. Everything happens in app::Main.

#include "app/Startup.h"

int main(int argc, char** argv)
{
    return app::Main(argc, argv);
}
