#pragma once
// Creates the core's file system over the plain folders (archives are
// mounted into it later). One reference for the caller.
namespace Vurne {

class IFileSystem;

IFileSystem* CreatePlainFileSystem();

}  // namespace Vurne
