// stub.exe: a thin entry over the program's libraries.
#include <windows.h>

#include "stub/Stub.h"
#include "util/Platform.h"
#include "util/Utils.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Before any library is loaded or any window made (the system's window
    // code loads theme libraries by name): a setup runs from folders that
    // web pages can write to.
    platform::RestrictLibrarySearch();
    PreloadLibraries();
    return RunStub(instance, GetCommandLineA(), OwnExePath(false));
}
