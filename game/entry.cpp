// The game's entry point: the game itself reads no command line.
#include "main.h"

int main() {
    Game game;
    game.run();
    return 0;
}
