// orbx-demo DIR: writes a ready demo workspace into DIR, made entirely by
// the project's own generators.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "demo/mapgen.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: orbx-demo DIR\n"
                     "Writes a demo working folder into DIR: orbx.ini, the stock lists, a demo\n"
                     "install of the game with custom maps, and an output folder.\n");
        return 2;
    }
    try {
        const auto work = orbx::mapgen::MakeDemoWorkspace(argv[1]);
        // The icons ship beside the programs; the working folder needs them.
        const auto programFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
        for (const char* icon : {"orbx.ico", "sfx.ico"}) {
            std::error_code ec;
            if (std::filesystem::exists(programFolder / icon))
                std::filesystem::copy_file(programFolder / icon, work / icon,
                                           std::filesystem::copy_options::overwrite_existing, ec);
        }
        std::printf("%s\n", work.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orbx-demo: %s\n", error.what());
        return 1;
    }
    return 0;
}
