// The middleware's version text, shown in the system information.
namespace Vurne {
const char* GetVersionText()
{
    return "Vurne 0.1 (software renderer)";
}
}  // namespace Vurne
