/*
 * Turns a command's arguments into calls of the handlers in its option table, and prints the help
 * from that same table. Each argument is looked up by its exact name; what matches no name goes to
 * the entry without names, if the table has one. A handler writes through a reference into the
 * command's own variables, so these must outlive the table. A returned status ends the command,
 * while an empty result lets it go on.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdio>

#include "cli/commands.h"

namespace orbx::cli {

namespace {

// A lone "-" is too short to count, while "-x" and "--x" do.
bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Compares the whole argument, so "--output=a.zip" or "-oa.zip" does not match "--output" or "-o".
// The operand entry has no names and is never found here. The result points into options and lasts
// only as long as that vector stays unchanged.
const Option* FindOption(const std::vector<Option>& options, const std::string& arg) {
    for (const Option& option : options)
        if (std::find(option.names.begin(), option.names.end(), arg) != option.names.end()) return &option;
    return nullptr;
}

const Option* FindOperands(const std::vector<Option>& options) {
    for (const Option& option : options)
        if (option.names.empty()) return &option;
    return nullptr;
}

int UsageError(const CommandSyntax& syntax, const std::string& error) {
    std::fprintf(stderr, "orbx %s: %s\n", syntax.name.c_str(), error.c_str());
    return kExitUsage;
}

std::string SeeHelp(const CommandSyntax& syntax) { return " (see orbx " + syntax.name + " --help)"; }

}  // namespace

std::optional<int> MissingArchive(const std::string& command, const std::optional<std::string>& archive) {
    if (archive) return std::nullopt;
    std::fprintf(stderr, "orbx %s: no archive given (see orbx %s --help)\n", command.c_str(), command.c_str());
    return kExitUsage;
}

std::optional<int> ParseCommandLine(const CommandSyntax& syntax, const std::vector<std::string>& args) {
    const Option* operands = FindOperands(syntax.options);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before the table lookup, so the null handler of HelpOption is not called. Options
        // before it have already been applied by then, and a "--help" that follows an option with
        // a value is taken as that value instead.
        if (arg == "--help" || arg == "-h") {
            const std::string help = syntax.helpHead + OptionsHelp(syntax.options, syntax.helpColumn) + syntax.helpTail;
            std::fputs(help.c_str(), stdout);
            return kExitOk;
        }
        const Option* option = FindOption(syntax.options, arg);
        std::string value;
        if (option && !option->valueName.empty()) {
            if (i + 1 >= args.size()) return UsageError(syntax, "option " + arg + " needs a value");
            // Steps past the value too, so the loop does not look at it again as an argument.
            value = args[++i];
        } else if (!option) {
            // A command without operands has no use for either; one with
            // them takes "-" alone as an operand.
            if (!operands) return UsageError(syntax, "unexpected argument " + arg + SeeHelp(syntax));
            if (LooksLikeOption(arg)) return UsageError(syntax, "unknown option " + arg + SeeHelp(syntax));
            option = operands;
            value = arg;
        }
        std::string error;
        if (!option->apply(value, error)) return UsageError(syntax, error);
    }
    return std::nullopt;
}

std::string OptionsHelp(const std::vector<Option>& options, std::size_t column) {
    std::string text;
    for (const Option& option : options) {
        if (option.help.empty()) continue;
        std::string label;
        for (const std::string& name : option.names) label += (label.empty() ? "" : ", ") + name;
        if (!option.valueName.empty()) label += (label.empty() ? "" : " ") + option.valueName;
        std::string line = "  " + label;
        // Pads to the help column but keeps at least one space after a long label. With column 23,
        // "  -o, --output ARCHIVE" is 22 characters and gets one space; a label of 30 would push
        // its text to column 31.
        line.resize(std::max(column, line.size() + 1), ' ');
        std::size_t start = 0;
        while (true) {
            const std::size_t end = option.help.find('\n', start);
            // On the last line end is npos, and the oversized count is cut by substr to what is
            // left of the text.
            text += line + option.help.substr(start, end - start) + '\n';
            if (end == std::string::npos) break;
            start = end + 1;
            // Later lines have no label, only the indent that puts them under the first.
            line.assign(column, ' ');
        }
    }
    return text;
}

Option HelpOption() { return {{"--help"}, "", "show this text", nullptr}; }

// Holds flag by reference but value by copy, so a switch such as --no-cache can set its flag to
// false.
std::function<bool(const std::string&, std::string&)> SetFlag(bool& flag, bool value) {
    return [&flag, value](const std::string&, std::string&) {
        flag = value;
        return true;
    };
}

std::function<bool(const std::string&, std::string&)> StoreOnly(std::optional<std::string>& target,
                                                                 std::string tooMany) {
    return [&target, tooMany = std::move(tooMany)](const std::string& value, std::string& error) {
        // The first value stays in place when a second one is refused.
        if (target) {
            error = tooMany;
            return false;
        }
        target = value;
        return true;
    };
}

}  // namespace orbx::cli
