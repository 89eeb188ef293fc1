/*
 * Gives the name of the platform as a fixed string.
 */
namespace Platform {
const char* GetPlatformName() { return "Linux"; }
}
