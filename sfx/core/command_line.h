#pragma once
// The command to run after extracting: "|" separates the program from its
// arguments and "><" stands for the folder the user extracted into. Works on
// narrow and wide text alike, so the stub can split after converting the
// header's 8-bit text (a "|" byte may be part of a double-byte character).

#include <string>
#include <string_view>

namespace orbx::sfx {

template <class Char>
struct ExpandedCommand {
    std::basic_string<Char> program;
    std::basic_string<Char> arguments;
};

namespace detail {

template <class Char>
std::basic_string<Char> Trim(std::basic_string_view<Char> text) {
    while (!text.empty() && text.front() == Char(' ')) text.remove_prefix(1);
    while (!text.empty() && text.back() == Char(' ')) text.remove_suffix(1);
    return std::basic_string<Char>(text);
}

}  // namespace detail

// "><" becomes the folder with a backslash behind it, so "><readme.txt" and
// "><\readme.txt" both name a file in the folder.
template <class Char>
ExpandedCommand<Char> ExpandCommandLine(std::basic_string_view<Char> command, std::basic_string_view<Char> folder) {
    std::basic_string<Char> dir(folder);
    if (dir.empty() || (dir.back() != Char('\\') && dir.back() != Char('/'))) dir += Char('\\');

    std::basic_string<Char> expanded;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == Char('>') && i + 1 < command.size() && command[i + 1] == Char('<')) {
            expanded += dir;
            ++i;
            if (i + 1 < command.size() && (command[i + 1] == Char('\\') || command[i + 1] == Char('/'))) ++i;
        } else {
            expanded += command[i];
        }
    }

    ExpandedCommand<Char> out;
    std::basic_string_view<Char> all(expanded);
    const std::size_t bar = all.find(Char('|'));
    out.program = detail::Trim(all.substr(0, bar));
    if (bar != std::basic_string_view<Char>::npos) out.arguments = detail::Trim(all.substr(bar + 1));
    return out;
}

}  // namespace orbx::sfx
