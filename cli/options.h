#pragma once
// One parser for the arguments of every orbx command. A command lists its
// options in a table - their names, whether one takes a value, its help text
// and what it does - and the parser walks the arguments over that table, so
// the commands agree on --help, on values and on what a usage error says,
// and each command's help lists exactly the options it parses.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbx::cli {

struct Option {
    // "-o", "--output". No names: the entry takes the command's operands,
    // the arguments that are not options.
    std::vector<std::string> names;
    // What the help calls the value ("DIR", or "MAP..." for operands). An
    // option with one takes the next argument as its value, whatever it
    // looks like; one without is a switch.
    std::string valueName;
    // The help text, its later lines laid out under its first. Left empty,
    // the option is accepted but not listed.
    std::string help;
    // Does what the argument says, with its value (empty for a switch). On
    // a failure, sets error and returns false: a usage error.
    std::function<bool(const std::string& value, std::string& error)> apply;
};

struct CommandSyntax {
    std::string name;      // "pack": messages start "orbx pack: "
    std::string helpHead;  // the help text before the options
    std::vector<Option> options;
    std::string helpTail;  // the help text after the options
    std::size_t helpColumn = 23;  // where the options' help texts start
};

// Walks args in order over the command's options. Returns the exit status
// when the command ends here: 0 after printing the help for --help or -h
// (wherever it stands, unless an error came first), 2 after printing a
// usage error. Nothing when every argument was taken and the command goes
// on.
std::optional<int> ParseCommandLine(const CommandSyntax& syntax, const std::vector<std::string>& args);

// The help lines of options, two spaces in, each text starting at column.
std::string OptionsHelp(const std::vector<Option>& options, std::size_t column);

// The parser answers --help and -h itself; this entry only lists it.
Option HelpOption();

// What a switch does: sets flag to value.
std::function<bool(const std::string&, std::string&)> SetFlag(bool& flag, bool value = true);

// What an option with a value does: stores the value, the last one given.
template <class Target>
std::function<bool(const std::string&, std::string&)> StoreValue(Target& target) {
    return [&target](const std::string& value, std::string&) {
        target = value;
        return true;
    };
}

// The exit status of a command that cannot go on without its archive
// operand, after the usage error "orbx NAME: no archive given (see orbx NAME
// --help)"; nothing when the archive was given.
std::optional<int> MissingArchive(const std::string& command, const std::optional<std::string>& archive);

// What the operand of a command that takes one does: stores it, and calls a
// second one a usage error, tooMany.
std::function<bool(const std::string&, std::string&)> StoreOnly(std::optional<std::string>& target,
                                                                 std::string tooMany);

}  // namespace orbx::cli
