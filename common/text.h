#pragma once
// Byte-wise text helpers. Names in maps and lists are 8-bit text taken as
// they stand, so letter case is folded for the ASCII letters a to z only.

#include <string>
#include <string_view>
#include <vector>

namespace orbx {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string ToLowerAscii(std::string_view s);
// Lower-cases s into out, reusing out's storage.
void FoldInto(std::string_view s, std::string& out);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, comparing lower-cased bytes as unsigned.
int CompareIgnoreCase(std::string_view a, std::string_view b);
// Position of needle in haystack ignoring case, or npos.
std::size_t FindIgnoreCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);
bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle);
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix);

struct LessIgnoreCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareIgnoreCase(a, b) < 0; }
};

// For messages: bytes with each line break (CR LF, a lone CR, a lone LF)
// shown as "\u21B5" (in UTF-8) and each zero byte as "\0", so that a name
// holding one shows on one line and the break can be seen. The arrow is in
// the common desktop fonts; the control pictures are not.
std::string WithVisibleLineBreaks(std::string_view s);

// Splits text into lines: CR LF, a lone LF and a lone CR each end a line; the
// last line needs no line end; a zero byte ends the text. Lines keep their
// bytes; an empty line gives an empty entry.
std::vector<std::string> SplitListLines(std::string_view text);

// Removes leading and trailing bytes 1 to 32.
std::string_view TrimControl(std::string_view s);

// The text without a leading UTF-8 byte-order mark (EF BB BF), which some
// editors put in front of what they save; one further in stays.
std::string_view WithoutByteOrderMark(std::string_view text);

// The entries of a map list or include list file: its lines (after a
// leading byte-order mark), each trimmed of bytes 1 to 32, without the lines
// that are then empty.
std::vector<std::string> ParseListText(std::string_view text);

// A map list or include list file's bytes: every entry as it stands, each
// followed by CR LF, the last one too; no entries give no bytes.
std::string FormatListText(const std::vector<std::string>& entries);

}  // namespace orbx
