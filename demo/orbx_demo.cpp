// orbx-demo DIR: writes a ready demo workspace into DIR, made entirely by
// the project's own generators.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "demo/mapgen.h"

int main(int argc, char** argv) {
    // The option counts only when a folder follows it. With the option alone, archives stays false
    // and argc is the expected 2, but the leading dash then leads to the usage text instead of a
    // folder of that name.
    const bool archives = argc == 3 && std::string_view(argv[1]) == "--stock-in-archives";
    if (argc != 2 + archives || argv[argc - 1][0] == '-') {
        std::fprintf(stderr,
                     "usage: orbx-demo [--stock-in-archives] DIR\n"
                     "Writes a demo working folder into DIR: orbx.ini, the stock lists, a demo\n"
                     "install of the game with custom maps, and an output folder. With\n"
                     "--stock-in-archives the install's stock content lies in main/pak0.pak and\n"
                     "main/pak1.pak, as the game ships it, and the stock lists are empty.\n");
        return 2;
    }
    try {
        const auto work = orbx::mapgen::MakeDemoWorkspace(argv[argc - 1], archives);
        // The icons ship beside the programs; the working folder needs them.
        const auto programFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
        for (const char* icon : {"orbx.ico", "sfx.ico"}) {
            // A missing icon is skipped and a failed copy is ignored through ec, so neither stops
            // the workspace from being reported.
            std::error_code ec;
            if (std::filesystem::exists(programFolder / icon))
                std::filesystem::copy_file(programFolder / icon, work / icon,
                                           std::filesystem::copy_options::overwrite_existing, ec);
        }
        // Standard output carries only the folder, so a script can capture it.
        std::printf("%s\n", work.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orbx-demo: %s\n", error.what());
        return 1;
    }
    return 0;
}
