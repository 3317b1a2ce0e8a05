#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/settings.h"

// Whatever the file holds, a written value reads back, and the byte-order
// marks in front stay exactly as many as they were.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string written = orbx::WriteIniValue(text, "SFX", "Caption", "Install Dravik Map");
    if (orbx::ReadIniValue(written, "sfx", "caption", "") != "Install Dravik Map") std::abort();
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    std::size_t marks = 0;
    while (text.substr(marks).starts_with(kMark)) marks += kMark.size();
    if (std::string_view(written).substr(0, marks) != text.substr(0, marks) ||
        std::string_view(written).substr(marks).starts_with(kMark))
        std::abort();
    return 0;
}
