#pragma once
// The installer's verdict on the names of a packed archive, told when the
// archive is made: a zip holding "con.txt", or "Ä.txt" beside "ä.txt", is
// a valid zip, but the installer, orbx verify and orbx sfx refuse those
// entries, so a package handed out as it is will not install on Windows.

#include <string>
#include <vector>

namespace orbx {

struct RefusedName {
    std::string name;    // as the installer shows it
    std::string reason;  // in the installer's words
};

// The entry names, in the archive's order, that the installer would not
// write, judged as it judges them (its plan of the whole archive).
std::vector<RefusedName> RefusedOnWindows(const std::vector<std::string>& entryNames);

// "will not install on Windows: NAME (why); NAME (why)", the first few
// named and the rest counted; empty when nothing is refused.
std::string WillNotInstallText(const std::vector<RefusedName>& refused);

}  // namespace orbx
