// A file read through a window.
#include <utility>

#include "common/file.h"

namespace orbx {

namespace {

std::uint64_t SizeOf(File& file) { return file.isOpen() ? file.size().value_or(0) : 0; }

}  // namespace

FileSource::FileSource(const std::filesystem::path& path, std::size_t window)
    : FileSource(File::OpenForReading(path), window) {}

FileSource::FileSource(File file, std::size_t window) : WindowSource(SizeOf(file), window), file_(std::move(file)) {}

}  // namespace orbx
