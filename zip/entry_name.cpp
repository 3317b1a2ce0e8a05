/*
 * Judges entry names as raw bytes and makes them fit to show, without decoding them.
 * CheckEntryName tests the whole name for forbidden bytes first, then each path component, and
 * gives either a reason for refusal or a relative path joined with backslashes. ShownName changes
 * no verdict: it replaces control characters and line separators with visible escapes.
 */
#include "zip/entry_name.h"

#include <array>
#include <vector>

namespace orbx::zip {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Folds ASCII letters only, whatever the locale, so bytes of other encodings pass unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only a is folded; the second argument must already be in upper case.
bool EqualsUpper(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != upper[i]) return false;
    return true;
}

// Windows opens the device, not a file, for these names with any extension
// ("nul.txt") and with trailing blanks; COM and LPT also take a superscript
// digit (UTF-8 C2 B9/B2/B3, or B9/B2/B3 and FD in 8-bit code pages).
bool IsDeviceName(std::string_view component) {
    // Cuts at the first dot, so "nul.tar.gz" leaves "nul"; with no dot, find gives npos and the
    // whole component stays.
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view device : kPlain)
        if (EqualsUpper(stem, device)) return true;
    if (stem.size() < 4) return false;
    if (!EqualsUpper(stem.substr(0, 3), "COM") && !EqualsUpper(stem.substr(0, 3), "LPT")) return false;
    // Everything after the three letters must be one digit: "COM10" leaves "10", which matches
    // nothing here and is an ordinary name.
    std::string_view digit = stem.substr(3);
    if (digit.size() == 1) {
        const unsigned char d = static_cast<unsigned char>(digit[0]);
        return (d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3 || d == 0xFD;
    }
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// Writes the highest digit first and pads with zeros: 0x0A in two digits gives "0A".
void AppendHex(std::string& out, unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Sets the reason alone; the verdict stays what a new CheckedName starts with, so refusals depend
// on that default.
CheckedName Refuse(std::string reason) {
    CheckedName r;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

CheckedName CheckEntryName(std::string_view name) {
    if (name.empty()) return Refuse("the name is empty");
    if (IsSeparator(name[0])) return Refuse("the name is an absolute path");
    // The colon test below would refuse these names too; coming first, this gives the more exact
    // reason.
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return Refuse("the name holds a drive letter");
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ':') return Refuse("the name holds a colon (a drive or an alternate data stream)");
        // Compared as unsigned, since bytes from 0x80 up would be negative in a signed char and
        // look like control characters.
        if (u < 0x20) return Refuse("the name holds a control character");
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return Refuse("the name holds a character that Windows does not allow");
    }

    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    // begin may equal the size after a trailing separator; that gives one last empty part, which
    // is skipped.
    while (begin <= name.size()) {
        std::size_t end = begin;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::string_view part = name.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty() || part == ".") continue;
        // Has to come before the trailing dot test, which would also refuse ".." but with a less
        // telling reason.
        if (part == "..") return Refuse("the name climbs out of the folder with \"..\"");
        // Windows drops trailing dots and blanks, so "..." or "a. " would
        // become another name than the one checked here.
        if (part.back() == '.' || part.back() == ' ') return Refuse("a name in the path ends in a dot or a blank");
        if (IsDeviceName(part)) return Refuse("the name is a device name");
        parts.push_back(part);
    }
    CheckedName r;
    // The last byte alone decides between folder and file: "a//b/" becomes the folder "a\b".
    r.verdict = IsSeparator(name.back()) ? NameVerdict::Directory : NameVerdict::File;
    // "./", as bsdtar writes it for the folder it packed, is the chosen
    // folder itself: a folder with nothing to create.
    if (parts.empty() && r.verdict == NameVerdict::File) return Refuse("the name has no file or folder in it");
    for (std::string_view part : parts) {
        if (!r.relative.empty()) r.relative += '\\';
        r.relative += part;
    }
    return r;
}

// A backslash already in the name is copied as it is, so the result is for reading and cannot be
// turned back into the name.
std::string ShownName(std::string_view name, bool utf8) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            AppendHex(out, c, 2);
            continue;
        }
        if (utf8 && c == 0xC2 && i + 1 < name.size()) {
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {  // U+0080 to U+009F
                out += "\\u00";
                AppendHex(out, next, 2);
                ++i;
                continue;
            }
        }
        if (utf8 && c == 0xE2 && i + 2 < name.size() && name[i + 1] == '\x80' &&
            (name[i + 2] == '\xA8' || name[i + 2] == '\xA9')) {  // U+2028, U+2029
            out += "\\u202";
            AppendHex(out, static_cast<unsigned char>(name[i + 2]) - 0xA0, 1);
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace orbx::zip
