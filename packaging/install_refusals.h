#pragma once
// The installer's verdict on the names of a packed archive, told when the
// archive is made: a zip holding "con.txt", or "Ä.txt" beside "ä.txt", is
// a valid zip, but the installer, orbx verify and orbx sfx refuse those
// entries, so a package handed out as it is will not install on Windows.

#include <cstddef>
#include <string>
#include <vector>

namespace orbx {

struct RefusedName {
    std::string name;    // as the installer shows it
    std::string reason;  // in the installer's words
    // It names the file or folder of an earlier entry ("ä.txt" after
    // "Ä.txt"): two files where Windows keeps one, the refusal most easily
    // missed.
    bool clash = false;
};

// The entry names, in the archive's order, that the installer would not
// write, judged as it judges them (its plan of the whole archive).
std::vector<RefusedName> RefusedOnWindows(const std::vector<std::string>& entryNames);

// "will not install on Windows: NAME (why); NAME (why)", every one named;
// empty when nothing is refused.
std::string WillNotInstallText(const std::vector<RefusedName>& refused);

// The same for a box, which has room for a few: the clashes first, then
// the rest, the first `named` of them named and the others counted.
std::string WillNotInstallSummary(const std::vector<RefusedName>& refused, std::size_t named);

}  // namespace orbx
