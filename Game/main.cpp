/*
 * Passes the program's arguments to gameMain and returns its result as the exit status.
 */
#include "GameMain.h"

int main(int argc, char** argv)
{
    return Game::gameMain(argc, argv);
}
