/*
 * Folds, compares, searches, splits and joins 8-bit text. The comparisons go through AsciiLower
 * byte by byte, and the search and suffix tests build on EqualsIgnoreCase; FoldInto does the same
 * folding eight bytes at a time and must agree with it. ParseListText and SplitListLines cut lines
 * with the same helper, and FormatListText writes entries back as list text. No state is shared,
 * and a returned view points into the caller's text.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orbx {

void FoldInto(std::string_view s, std::string& out) {
    out.assign(s.data(), s.size());
    char* p = out.data();
    const std::size_t n = out.size();
    std::size_t i = 0;
    // Eight bytes at a time: a byte gets 0x20 added when it lies in 'A'..'Z'.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        const std::uint64_t low = x & ~kHigh;
        // With the top bit cleared, adding 0x3F sets it from 0x41 up, and adding 0x25 sets it from
        // 0x5B up. The largest sum, 0x7F + 0x3F = 0xBE, cannot carry into the next byte. So 'M'
        // (0x4D) gives 0x8C and 0x72 and is taken, while '[' (0x5B) gives 0x9A and 0x80 and is
        // not.
        const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
        const std::uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kOnes;
        // ~x leaves out bytes from 0x80 up: 0xC1 without its top bit would pass for 'A'. The mark
        // left is 0x80, which shifted right by two is the 0x20 between the cases.
        const std::uint64_t upper = atLeastA & ~aboveZ & ~x & kHigh;
        x |= upper >> 2;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < n; ++i) p[i] = AsciiLower(p[i]);
}

std::string ToLowerAscii(std::string_view s) {
    std::string out;
    FoldInto(s, out);
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        // Folding down puts '_' (0x5F) before 'a' (0x61); folding up would put it after 'A' and so
        // change the order LessIgnoreCase gives.
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::size_t FindIgnoreCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (needle.size() > haystack.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i)
        if (EqualsIgnoreCase(haystack.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) {
    return FindIgnoreCase(haystack, needle) != std::string_view::npos;
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap round for a suffix longer than
    // s.
    return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

std::string WithVisibleLineBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            out += "\xE2\x86\xB5";
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (s[i] == '\0') {
            out += "\\0";
        } else {
            out += s[i];
        }
    }
    return out;
}

namespace {

// Calls take with each line of text, as SplitListLines cuts them.
template <typename Take>
void ForEachListLine(std::string_view text, Take&& take) {
    if (auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        take(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise end a second, empty line:
        // "a\r\n\nb" gives "a", "" and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) take(text.substr(start));
}

}  // namespace

std::vector<std::string> SplitListLines(std::string_view text) {
    std::vector<std::string> lines;
    ForEachListLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string_view TrimControl(std::string_view s) {
    auto blank = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 1 && u <= 32;
    };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
    return text;
}

std::vector<std::string> ParseListText(std::string_view text) {
    // Each line trimmed where it stands: a list of 100,000 maps is copied
    // once, not twice.
    std::vector<std::string> entries;
    // The mark has to come off first: its bytes are above 32, so TrimControl would leave them
    // joined to the first entry.
    ForEachListLine(WithoutByteOrderMark(text), [&](std::string_view line) {
        const auto trimmed = TrimControl(line);
        if (!trimmed.empty()) entries.emplace_back(trimmed);
    });
    return entries;
}

// Entries are not checked: an empty one, or one with a line break inside, does not come back the
// same through ParseListText.
std::string FormatListText(const std::vector<std::string>& entries) {
    std::size_t size = 0;
    for (const auto& entry : entries) size += entry.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& entry : entries) {
        text += entry;
        text += "\r\n";
    }
    return text;
}

}  // namespace orbx
