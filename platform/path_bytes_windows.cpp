// Windows names files in UTF-16: a path is made from the program's WTF-8
// bytes, and a name that is not WTF-8 is read in the ANSI code page.
#include <windows.h>

#include "platform/path_bytes.h"

namespace orbx {

std::wstring WindowsNameFromBytes(std::string_view bytes) {
    if (auto text = Utf16FromWtf8(bytes)) return std::wstring(text->begin(), text->end());
    // Not UTF-8: a name written in the code page the game's own tools used.
    std::wstring wide;
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (length > 0) {
        wide.resize(static_cast<std::size_t>(length));
        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
    }
    return wide;
}

std::filesystem::path PathFromBytes(std::string_view bytes) { return WindowsNameFromBytes(bytes); }

std::string BytesOfPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    return Wtf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string SameNameKey(const std::filesystem::path& path) {
    std::wstring name = path.native();
    ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    return BytesOfPath(std::filesystem::path(std::move(name)));
}

bool NamesIgnoreLetterCase() { return true; }

std::string_view UrlPathAsLocalPath(std::string_view urlPath) {
    const auto isDrive = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (urlPath.size() >= 3 && urlPath[0] == '/' && isDrive(urlPath[1]) && urlPath[2] == ':') urlPath.remove_prefix(1);
    return urlPath;
}

}  // namespace orbx
