// loadprobe NAME...: loads each library by its bare name, as a program that
// does not restrict the library search would, and prints where it came
// from. The planting scenario runs it first to prove that a copy planted
// beside a program is really taken under the test's load order.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        HMODULE module = LoadLibraryA(argv[i]);
        char path[MAX_PATH] = "not loaded";
        if (module != nullptr) GetModuleFileNameA(module, path, MAX_PATH);
        std::printf("%s -> %s\n", argv[i], path);
    }
    return 0;
}
