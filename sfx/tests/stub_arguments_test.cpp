#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sfx/core/stub_arguments.h"

namespace orbx::sfx {
namespace {

struct ArgumentsCase {
    std::vector<std::wstring> args;
    bool usage = false;
    bool automatic = false;
    std::wstring folder;
    std::optional<zip::ExtractOverwrite> overwrite;
    std::wstring error;
    bool run = false;
};

const std::wstring kNoFolder = L"/auto needs the folder to extract into.";

TEST(StubArguments, Table) {
    const ArgumentsCase cases[] = {
        {{}, false, false, L"", std::nullopt, L""},
        {{L"/auto", L"C:\\Games\\Dravik"}, false, true, L"C:\\Games\\Dravik", std::nullopt, L""},
        // Letter case does not matter; the last overwrite switch wins.
        {{L"/AUTO", L"d", L"/Overwrite:NO", L"/OVERWRITE:yes"}, false, true, L"d", zip::ExtractOverwrite::Always, L""},
        {{L"/overwrite:no", L"/Auto", L"d"}, false, true, L"d", zip::ExtractOverwrite::Never, L""},
        {{L"/?"}, true, false, L"", std::nullopt, L""},
        {{L"/HELP"}, true, false, L"", std::nullopt, L""},
        {{L"-h"}, true, false, L"", std::nullopt, L""},
        {{L"--Help", L"/auto", L"d"}, true, true, L"d", std::nullopt, L""},
        // A switch after /auto, or nothing, is no folder.
        {{L"/auto"}, false, true, L"", std::nullopt, kNoFolder},
        {{L"/auto", L"/Overwrite:No"}, false, true, L"", zip::ExtractOverwrite::Never, kNoFolder},
        {{L"/overwrite:yes"}, false, false, L"", zip::ExtractOverwrite::Always, L"/overwrite works only with /auto."},
        // The last mistake is the one told; an unknown switch outranks the rule above.
        {{L"/x", L"/y"}, false, false, L"", std::nullopt, L"Unknown switch: /y"},
        {{L"/x", L"/overwrite:yes"}, false, false, L"", zip::ExtractOverwrite::Always, L"Unknown switch: /x"},
        {{L"/overwrite:maybe"}, false, false, L"", std::nullopt, L"Unknown switch: /overwrite:maybe"},
        {{L"dm1"}, false, false, L"", std::nullopt, L"Unknown switch: dm1"},
        // Whole UTF-16 units are compared: U+0141 is no "A" though its low byte is.
        {{L"/\u0141UTO", L"d"}, false, false, L"", std::nullopt, L"Unknown switch: d"},
        {{L"/auto", L"d", L"/auto2"}, false, true, L"d", std::nullopt, L"Unknown switch: /auto2"},
        // /run: the package's command after an unattended extraction.
        {{L"/auto", L"d", L"/RUN", L"/overwrite:yes"}, false, true, L"d", zip::ExtractOverwrite::Always, L"", true},
        {{L"/run"}, false, false, L"", std::nullopt, L"/run works only with /auto.", true},
        {{L"/auto", L"/run"}, false, true, L"", std::nullopt, kNoFolder, true},
    };
    for (const ArgumentsCase& c : cases) {
        std::wstring shown;
        for (const auto& arg : c.args) shown += L"[" + arg + L"]";
        SCOPED_TRACE(testing::PrintToString(shown));
        const StubArguments parsed = ParseStubArguments(c.args);
        EXPECT_EQ(parsed.usage, c.usage);
        EXPECT_EQ(parsed.automatic, c.automatic);
        EXPECT_EQ(parsed.folder, c.folder);
        EXPECT_EQ(parsed.overwrite, c.overwrite);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.run, c.run);
    }
}

}  // namespace
}  // namespace orbx::sfx
