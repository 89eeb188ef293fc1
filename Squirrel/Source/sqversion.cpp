// Version texts of the script language.
namespace sqversion {
const char* text()
{
    return "Squirrel 2.2.4 stable";
}
}  // namespace sqversion
