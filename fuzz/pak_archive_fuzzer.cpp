// The game archive reader over any bytes: it must refuse or read, never
// read outside the input nor allocate more than the input holds.

#include <cstddef>
#include <cstdint>

#include "analysis/game_archives.h"
#include "analysis/pak_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbx::SpanSource source(std::span(reinterpret_cast<const std::byte*>(data), size));
    const orbx::PakDirectory directory = orbx::ReadPakDirectory(source);
    if (directory.error.empty() && directory.names.size() > size / orbx::kPakEntrySize) __builtin_trap();
    orbx::GameArchiveStock stock;
    for (const auto& name : directory.names) orbx::AddArchivedName(name, stock);
    for (const auto& name : directory.names) (void)stock.textures.contains(name);
    return 0;
}
