namespace Vaskel {
const char* GetEngineVersionText()
{
    return "Vaskel 0.1";
}
}  // namespace Vaskel
