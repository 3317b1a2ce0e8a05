/*
 * Reads and changes single values in an INI text. SettingsFile takes in the whole file on each
 * call and hands its text to ReadIniValue or WriteIniValue, which do no file work. Both split the
 * text with SplitKeepingEnds and judge its lines by SectionName and KeyLine, so a written key is
 * found again by the same rules. The lines are views into the text, which must outlive them.
 */
#include "common/settings.h"

#include <optional>
#include <vector>

#include "common/named_files.h"
#include "common/text.h"

namespace orbx {

namespace {

struct Line {
    std::string_view body;   // without its line end
    std::string_view ending; // "\r\n", "\n", "\r" or empty for a last line
};

// Bodies and endings joined in order give the text again. For example, "a\r\n\nb" gives "a" with
// CR LF, an empty body with LF, and "b" with no ending; an empty text gives no lines.
std::vector<Line> SplitKeepingEnds(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        std::size_t endLen = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        lines.push_back({text.substr(start, i - start), text.substr(i, endLen)});
        // Moves to the last byte of the line end, and the loop steps past it. Otherwise the LF of
        // a CR LF would count as an empty line.
        i += endLen - 1;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back({text.substr(start), {}});
    return lines;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The section name when the line is a section header.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = TrimBlanks(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    // The first closing bracket ends the name and the rest of the line is ignored: "[ Path ] x"
    // gives "Path". "[]" is a header with an empty name, so it still ends the section before it.
    auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(line.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyValue> KeyLine(std::string_view line) {
    auto trimmed = TrimBlanks(line);
    // A semicolon further along belongs to the value, so "a=1 ; b" gives "1 ; b".
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyValue{TrimBlanks(line.substr(0, eq)), TrimBlanks(line.substr(eq + 1))};
}

// A UTF-8 byte-order mark that an editor put at the start, which would
// otherwise hide the first section's header.
std::string_view ByteOrderMark(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(0, 3) : std::string_view();
}

// Added lines take the first line end found in the text, or LF when it has none, as in an empty
// file.
std::string_view PreferredEnding(const std::vector<Line>& lines) {
    for (const auto& line : lines)
        if (!line.ending.empty()) return line.ending;
    return "\n";
}

}  // namespace

SettingsWriteError::SettingsWriteError(const std::filesystem::path& path)
    : std::runtime_error("Unable to write to " + path.string()) {}

SettingsValueError::SettingsValueError(std::string_view key, std::string_view fault)
    : std::runtime_error("Cannot store " + std::string(key) + " in orbx.ini: its value " + std::string(fault) + ".") {}

// Each fault is worded to follow "its value" in the message of SettingsValueError. An empty value
// has no fault.
std::optional<std::string> SettingsValueFault(std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) return "holds a line break";
    if (value.find('\0') != std::string_view::npos) return "holds a zero byte";
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t')) return "begins with a blank";
    if (!value.empty() && (value.back() == ' ' || value.back() == '\t')) return "ends with a blank";
    return std::nullopt;
}

SettingsFile SettingsFile::InFolder(const std::filesystem::path& workingFolder) {
    return SettingsFile(ResolveUnder(workingFolder, kSettingsFileName));
}

bool SettingsFile::exists() const { return IsRegularFile(path_); }

// The fallback stands for a missing text or key; a key with nothing after its equals sign gives an
// empty string instead.
std::string SettingsFile::read(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto text = ReadWholeFile(path_);
    if (!text) return std::string(fallback);
    return ReadIniValue(*text, section, key, fallback);
}

void SettingsFile::write(std::string_view section, std::string_view key, std::string_view value) const {
    if (const auto fault = SettingsValueFault(value)) throw SettingsValueError(key, *fault);
    std::string text = ReadWholeFile(path_).value_or(std::string());
    if (!WriteFileAtomically(path_, WriteIniValue(text, section, key, value))) throw SettingsWriteError(path_);
}

std::string ReadIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view fallback) {
    text.remove_prefix(ByteOrderMark(text).size());
    bool inSection = false;
    for (const auto& line : SplitKeepingEnds(text)) {
        if (auto name = SectionName(line.body)) {
            inSection = EqualsIgnoreCase(*name, section);
            continue;
        }
        if (!inSection) continue;
        if (auto kv = KeyLine(line.body); kv && EqualsIgnoreCase(kv->key, key)) return std::string(kv->value);
    }
    return std::string(fallback);
}

std::string WriteIniValue(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
    // An editor's byte-order mark stays where it was, in front of the rest.
    // Only one is taken for a mark, as the reader takes it: a second one is
    // part of the first line, which is then no section header for either.
    const std::string_view mark = ByteOrderMark(text);
    text.remove_prefix(mark.size());
    const auto lines = SplitKeepingEnds(text);
    const std::string_view eol = PreferredEnding(lines);

    bool inSection = false;
    std::optional<std::size_t> sectionLine;   // header of the wanted section
    std::optional<std::size_t> lastContent;   // last non-blank line in it
    std::optional<std::size_t> keyLine;
    for (std::size_t i = 0; i < lines.size() && !keyLine; ++i) {
        if (auto name = SectionName(lines[i].body)) {
            // The search ends with the first section of this name. A key found only in a later
            // section of the same name stays there, and the new line goes into the first, where
            // ReadIniValue meets it earlier.
            if (inSection) break;
            inSection = EqualsIgnoreCase(*name, section);
            if (inSection) {
                sectionLine = i;
                lastContent = i;
            }
            continue;
        }
        if (!inSection) continue;
        // Blank lines at the section's end are passed over, so a new key goes above them: adding
        // y=2 to section A of "[A]\nx=1\n\n[B]\n" gives "[A]\nx=1\ny=2\n\n[B]\n".
        if (!TrimBlanks(lines[i].body).empty()) lastContent = i;
        if (auto kv = KeyLine(lines[i].body); kv && EqualsIgnoreCase(kv->key, key)) keyLine = i;
    }

    std::string out(mark);
    out.reserve(mark.size() + text.size() + key.size() + value.size() + section.size() + 8);
    auto appendLine = [&](const Line& line) {
        out += line.body;
        out += line.ending;
    };
    auto appendKey = [&](std::string_view k) {
        out += k;
        out += '=';
        out += value;
    };

    if (keyLine) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i != *keyLine) {
                appendLine(lines[i]);
                continue;
            }
            // Keep the key's own spelling and whatever stood before it.
            const auto body = lines[i].body;
            // KeyLine split at this same sign, so it is there. Blanks before it stay and those
            // after it go: "Key = old" becomes "Key =new".
            const auto eq = body.find('=');
            out += body.substr(0, eq);
            out += '=';
            out += value;
            out += lines[i].ending;
        }
        return out;
    }

    if (sectionLine) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            appendLine(lines[i]);
            if (i == *lastContent) {
                // Only the text's last line can lack an end; without one added here the new key
                // would run on, as in "x=1y=2".
                if (lines[i].ending.empty()) out += eol;
                appendKey(key);
                out += eol;
            }
        }
        return out;
    }

    out += text;
    // An empty text needs no line end first, so a header directly follows a lone byte-order mark.
    // The test also keeps back() from being called on an empty string.
    if (!text.empty() && out.back() != '\n' && out.back() != '\r') out += eol;
    out += '[';
    out += section;
    out += ']';
    out += eol;
    appendKey(key);
    out += eol;
    return out;
}

}  // namespace orbx
