#pragma once
// Included into every source of the Windows build, and nowhere else (see
// CMakeLists.txt).
// The standard library reads a narrow string that becomes a path in the ANSI
// code page, so a map "café_Ω.bsp" in a folder "Карты" would name another
// file or none. Inside the program names are UTF-8 bytes (path_bytes.h), so
// here every narrow string becomes a path the way PathFromBytes makes one.
// The other way, a path's string() is UTF-8 already.
#include <filesystem>
#include <string>
#include <string_view>

namespace orbx {
std::wstring WindowsNameFromBytes(std::string_view bytes);
}

template <>
inline auto std::filesystem::path::_S_convert<char>(const char* first, const char* last) {
    return orbx::WindowsNameFromBytes(std::string_view(first, static_cast<std::size_t>(last - first)));
}
