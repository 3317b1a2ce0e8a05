/*
 * Writes a caption into arbitrary ini text and aborts if it reads back differently; the lookup
 * spells the names in lower case, so case must not matter.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/settings.h"

// Whatever the file holds, a written value reads back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string written = orbx::WriteIniValue(text, "SFX", "Caption", "Install Dravik Map");
    if (orbx::ReadIniValue(written, "sfx", "caption", "") != "Install Dravik Map") std::abort();
    return 0;
}
