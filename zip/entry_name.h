#pragma once
// Decides whether an archive entry's name may be written below the folder
// the user chose. Archives come from strangers: a name that would land
// anywhere else, or that Windows would silently turn into another name, is
// refused with a reason the user can read.

#include <string>
#include <string_view>

namespace orbx::zip {

enum class NameVerdict { File, Directory, Refused };

struct CheckedName {
    NameVerdict verdict = NameVerdict::Refused;
    // The path below the chosen folder, names joined by backslashes; empty
    // when refused, and for a folder entry that names the chosen folder
    // itself ("./").
    std::string relative;
    std::string reason;  // why it was refused
};

// Both "/" and "\" separate names: Windows treats a backslash as a separator
// whatever the archive meant by it. The checks look only at ASCII bytes, so
// they hold for UTF-8 names and for names in any 8-bit code page.
CheckedName CheckEntryName(std::string_view name);

// The name as it may be shown or printed: control characters become \xNN
// (and, in a UTF-8 name, C1 controls and the line and paragraph separators
// \uNNNN), so that no name can break a report line or forge another one.
// Everything else is left as it is, in the name's own encoding.
std::string ShownName(std::string_view name, bool utf8);

}  // namespace orbx::zip
