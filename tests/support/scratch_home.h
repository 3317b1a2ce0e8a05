#pragma once
// A home folder of a test program's own. The windows look for the game in
// the home folder's Wine prefixes and Steam libraries and keep a trash and
// the deflate cache there: never the real home, and nothing the caller's
// environment points elsewhere. A test that needs a game there makes one
// in this scratch home.

#include <filesystem>

namespace orbx::test {

class ScratchHome {
public:
    // Makes the folder ("<prefix>XXXXXX" in the temporary folder), points
    // HOME at it and unsets the variables that would lead past it
    // (WINEPREFIX and the XDG folders).
    explicit ScratchHome(const char* prefix);
    // Removes the folder and everything in it.
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace orbx::test
