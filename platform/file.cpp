// The parts of the file layer that are the same on every system.
#include <cerrno>
#include <utility>

#include "platform/file.h"

namespace orbx {

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

bool File::fail() {
    error_ = errno;
    return false;
}

bool File::write(std::span<const std::byte> bytes) { return writeAll(bytes, nullptr); }

bool File::writeAt(std::uint64_t offset, std::span<const std::byte> bytes) { return writeAll(bytes, &offset); }

}  // namespace orbx
