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
// The last component's bytes.
inline std::string FileNameBytes(const std::filesystem::path& path) { return BytesOfPath(path.filename()); }

// The conversions under the Windows pair, platform-free so that every build
// tests them. Utf16FromWtf8 gives nothing for bytes that are not WTF-8 (a
// name from a map or list made in another code page).
std::optional<std::u16string> Utf16FromWtf8(std::string_view bytes);
std::string Wtf8FromUtf16(std::u16string_view text);
// Appends a code point in UTF-8's form; a surrogate keeps WTF-8's.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace orbx
