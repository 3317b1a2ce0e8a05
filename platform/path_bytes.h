#pragma once
// Names inside the program are bytes. On Linux they are the file system's
// own. Windows names files in UTF-16; there the program's bytes are UTF-8,
// and a name that holds an unpaired surrogate, which Windows allows, keeps
// it in UTF-8's generalized form (WTF-8), so every name read from a folder
// comes back as the same file. Every path made from bytes, and every name
// taken from a path, goes through this pair.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orbx {

std::filesystem::path PathFromBytes(std::string_view bytes);
std::string BytesOfPath(const std::filesystem::path& path);
// The folder separator of paths as this system shows them: '\\' on
// Windows, '/' elsewhere.
inline constexpr char kShownSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
// Whether c separates folders in a path typed on this system: '/', and on
// Windows '\\' too.
constexpr bool IsFolderSeparator(char32_t c) { return c == U'/' || c == static_cast<char32_t>(kShownSeparator); }

// Whether this system takes names that differ only in letter case for one
// name (Windows).
bool NamesIgnoreLetterCase();

// The path of a "file://" URL as this system writes a local path: on
// Windows a drive's path has no slash before it ("/C:/maps" is "C:/maps");
// elsewhere the path as it is.
std::string_view UrlPathAsLocalPath(std::string_view urlPath);

// The last component's bytes.
inline std::string FileNameBytes(const std::filesystem::path& path) { return BytesOfPath(path.filename()); }

// Paths that the file system takes for one name give one key: the bytes
// on Linux; on Windows, whose names ignore letter case, the path in
// capitals as Windows compares names.
std::string SameNameKey(const std::filesystem::path& path);

// The conversions under the Windows pair, platform-free so that every build
// tests them. Utf16FromWtf8 gives nothing for bytes that are not WTF-8 (a
// name from a map or list made in another code page).
std::optional<std::u16string> Utf16FromWtf8(std::string_view bytes);
std::string Wtf8FromUtf16(std::u16string_view text);
// Appends a code point in UTF-8's form; a surrogate keeps WTF-8's.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace orbx
