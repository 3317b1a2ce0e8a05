#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "zip/entry_name.h"

namespace orbx::zip {
namespace {

struct NameCase {
    std::string_view name;
    NameVerdict verdict;
    std::string_view relative;  // for accepted names
};

class EntryNames : public testing::TestWithParam<NameCase> {};

TEST_P(EntryNames, Verdict) {
    const NameCase& c = GetParam();
    const CheckedName checked = CheckEntryName(c.name);
    EXPECT_EQ(checked.verdict, c.verdict);
    if (c.verdict == NameVerdict::Refused) {
        EXPECT_TRUE(checked.relative.empty());
        EXPECT_FALSE(checked.reason.empty());
    } else {
        EXPECT_EQ(checked.relative, c.relative);
    }
}

constexpr auto File = NameVerdict::File;
constexpr auto Folder = NameVerdict::Directory;
constexpr auto Refused = NameVerdict::Refused;

// Test names from the entry names, so a failure says which name it was.
std::string CaseName(const testing::TestParamInfo<NameCase>& info) {
    std::string out = std::to_string(info.index) + "_";
    for (char c : info.param.name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(Accepted, EntryNames, testing::Values(
    NameCase{"main/maps/dm1.bsp", File, "main\\maps\\dm1.bsp"},
    NameCase{"main\\textures\\city\\wall1.tga", File, "main\\textures\\city\\wall1.tga"},
    NameCase{"main/sound/", Folder, "main\\sound"},
    NameCase{"a//b/./c.txt", File, "a\\b\\c.txt"},
    NameCase{"..hidden/x..y.txt", File, "..hidden\\x..y.txt"},
    NameCase{"console.txt", File, "console.txt"},
    NameCase{"COM10.txt", File, "COM10.txt"},
    NameCase{"caf\xC3\xA9 map/readme.txt", File, "caf\xC3\xA9 map\\readme.txt"},
    // The folder itself, as bsdtar writes it for "."; nothing to create.
    NameCase{"./", Folder, ""},
    NameCase{".\\.//", Folder, ""}), CaseName);

INSTANTIATE_TEST_SUITE_P(Refused, EntryNames, testing::Values(
    NameCase{"", Refused, ""},
    NameCase{"/etc/passwd", Refused, ""},
    NameCase{"\\Windows\\win.ini", Refused, ""},
    NameCase{"\\\\server\\share\\x.txt", Refused, ""},
    NameCase{"C:\\autoexec.bat", Refused, ""},
    NameCase{"c:relative.txt", Refused, ""},
    NameCase{"../escape.txt", Refused, ""},
    NameCase{"main/../../escape.txt", Refused, ""},
    NameCase{"main\\..\\..\\escape.txt", Refused, ""},
    NameCase{"main/..", Refused, ""},
    NameCase{"readme.txt:hidden", Refused, ""},
    NameCase{"main/x.txt::$DATA", Refused, ""},
    NameCase{"CON", Refused, ""},
    NameCase{"main/nul.txt", Refused, ""},
    NameCase{"Aux.tar.gz", Refused, ""},
    NameCase{"lpt1 .txt", Refused, ""},
    NameCase{"COM\xC2\xB9", Refused, ""},
    NameCase{"conin$", Refused, ""},
    NameCase{"...", Refused, ""},
    NameCase{"main /x.txt", Refused, ""},
    NameCase{"x.txt.", Refused, ""},
    NameCase{"bad\x01name", Refused, ""},
    NameCase{"what?.txt", Refused, ""},
    NameCase{"a*b", Refused, ""},
    NameCase{".", Refused, ""},
    NameCase{"./.", Refused, ""}), CaseName);

}  // namespace
}  // namespace orbx::zip
