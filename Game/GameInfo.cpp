/*
 * Gives the application's name as a string literal, which callers must not free.
 */
namespace Game {
const char* GetApplicationName() { return "Vaskel"; }
}
