/*
 * Checks the folder functions against a table of environment settings and the paths they must
 * give. A row's variables are put into the process environment by an Environment object, the
 * functions are called, and the object's destructor restores the earlier values before the next
 * row. For rows without a usable HOME the expected paths come from the user's password entry, so
 * the test does not depend on who runs it.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/user_folders.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

// Sets the variables the folders are read from for one case, and puts back
// what was there.
class Environment {
public:
    Environment(std::optional<std::string> home, std::optional<std::string> data, std::optional<std::string> config) {
        Set("HOME", std::move(home));
        Set("XDG_DATA_HOME", std::move(data));
        Set("XDG_CONFIG_HOME", std::move(config));
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }

private:
    // The old value is copied before the write, since setenv may change the text getenv points to.
    // An unset variable is saved as nullopt, which keeps it apart from one set to an empty text.
    void Set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

fs::path PasswordFileHome() {
    // getpwuid returns null for a user id without an entry; the expected home is then the root
    // folder.
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path("/");
}

TEST(UserFolders, TakeAbsoluteVariablesAndFallBackUnderTheHomeFolder) {
    const fs::path passwordHome = PasswordFileHome();
    struct Case {
        std::optional<std::string> home, data, config;
        fs::path wantHome, wantData, wantConfig;
    } cases[] = {
        {"/home/ada", "/data/ada", "/conf/ada", "/home/ada", "/data/ada", "/conf/ada"},
        {"/home/ada", std::nullopt, std::nullopt, "/home/ada", "/home/ada/.local/share", "/home/ada/.config"},
        // A relative or empty variable would name another folder from every
        // working folder: it does not count.
        {"/home/ada", "data", "", "/home/ada", "/home/ada/.local/share", "/home/ada/.config"},
        {"ada", std::nullopt, std::nullopt, passwordHome, passwordHome / ".local/share", passwordHome / ".config"},
        {std::nullopt, std::nullopt, std::nullopt, passwordHome, passwordHome / ".local/share", passwordHome / ".config"},
    };
    for (const Case& c : cases) {
        // The object needs a name to live until the end of the loop body: a temporary would
        // restore the variables before the calls below.
        const Environment environment(c.home, c.data, c.config);
        const std::string which = c.home.value_or("(no HOME)");
        EXPECT_EQ(UserHomeFolder(), c.wantHome) << which;
        EXPECT_EQ(UserDataFolder(), c.wantData) << which;
        EXPECT_EQ(UserConfigFolder(), c.wantConfig) << which;
        EXPECT_EQ(ProgramDataFolder(), c.wantData / "orbanex") << which;
    }
}

}  // namespace
}  // namespace orbx
