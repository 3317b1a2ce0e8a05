#pragma once
// The stub's own command line: /auto with its folder, /overwrite:yes|no, /run,
// and the help switches, matched as Windows matches switches, without regard
// to letter case.

#include <optional>
#include <string>
#include <vector>

#include "zip/sfx_header.h"

namespace orbx::sfx {

struct StubArguments {
    bool usage = false;      // a help switch was given
    bool automatic = false;  // /auto: no windows
    std::wstring folder;     // where /auto extracts to
    std::optional<zip::ExtractOverwrite> overwrite;  // Always or Never, from /overwrite
    bool run = false;        // /run: after /auto, the package's command line too
    std::wstring error;      // the last mistake, for the usage text; empty when none
};

// args are the arguments after the program's name.
StubArguments ParseStubArguments(const std::vector<std::wstring>& args);

}  // namespace orbx::sfx
