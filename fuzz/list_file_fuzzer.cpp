/*
 * Splits arbitrary bytes into list entries and aborts, which libFuzzer reports as a crash, when
 * trimming an entry again would shorten it.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const auto& entry : orbx::ParseListText({reinterpret_cast<const char*>(data), size})) {
        // Every entry is trimmed and non-empty.
        if (entry.empty() || orbx::TrimControl(entry).size() != entry.size()) std::abort();
    }
    return 0;
}
