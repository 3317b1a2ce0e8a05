/*
 * Checks how ExpandCommandLine cuts a package's command into program and arguments and puts the
 * target folder in place of each "><".
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sfx/core/command_line.h"

namespace orbx::sfx {
namespace {

TEST(CommandLine, SplitsAtTheBarAndPutsInTheFolder) {
    struct Case {
        std::string_view command;
        std::string_view folder;
        std::string_view program;
        std::string_view arguments;
    };
    // Only the first bar splits, so "a.exe|b|c" keeps "b|c" as arguments. Folder and name are
    // joined by exactly one backslash, whether neither or both bring one, and outer spaces are
    // dropped. A lone ">" or "<" stays as it is.
    const Case cases[] = {
        {"notepad.exe|><Readme.txt", "C:\\Games\\Dravik", "notepad.exe", "C:\\Games\\Dravik\\Readme.txt"},
        {"notepad.exe|><\\main\\maps\\dm1_readme.txt", "C:\\Games\\Dravik\\", "notepad.exe",
         "C:\\Games\\Dravik\\main\\maps\\dm1_readme.txt"},
        {"><setup.exe", "D:\\x", "D:\\x\\setup.exe", ""},
        {" cmd.exe | /c copy >< >< ", "E:\\", "cmd.exe", "/c copy E:\\ E:\\"},
        {"a.exe|b|c", "F:\\", "a.exe", "b|c"},
        {"a.exe|>x<", "F:\\", "a.exe", ">x<"},
        {"", "F:\\", "", ""},
    };
    for (const Case& c : cases) {
        const ExpandedCommand<char> run = ExpandCommandLine(c.command, c.folder);
        EXPECT_EQ(run.program, c.program) << c.command;
        EXPECT_EQ(run.arguments, c.arguments) << c.command;
    }
    // The stub splits wide text.
    const ExpandedCommand<wchar_t> wide = ExpandCommandLine<wchar_t>(L"notepad.exe|><a.txt", L"C:\\m");
    EXPECT_EQ(wide.arguments, L"C:\\m\\a.txt");
}

}  // namespace
}  // namespace orbx::sfx
