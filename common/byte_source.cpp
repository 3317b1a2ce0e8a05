/*
 * Gives bounded access to bytes through sources and a cursor. SpanSource cuts views from memory,
 * WindowSource keeps one buffer that it refills when a request falls outside it, and SourceCursor
 * steps through either, decoding little-endian numbers. A range that does not fit gives an empty
 * view or false, which the cursor turns into a lasting failure.
 */
#include "common/byte_source.h"

#include <algorithm>
#include <cstring>

namespace orbx {

std::span<const std::byte> SpanSource::View(std::uint64_t offset, std::size_t count) {
    // Checking offset first keeps the subtraction from wrapping, and comparing count with the rest
    // avoids a sum that could overflow.
    if (offset > bytes_.size() || count > bytes_.size() - offset) return {};
    return bytes_.subspan(static_cast<std::size_t>(offset), count);
}

bool SpanSource::CopyOut(std::uint64_t offset, std::span<std::byte> out) {
    const std::span<const std::byte> piece = View(offset, out.size());
    if (piece.size() != out.size()) return false;
    if (!out.empty()) std::memcpy(out.data(), piece.data(), out.size());
    return true;
}

WindowSource::WindowSource(std::uint64_t size, std::size_t window)
    : size_(size), window_(std::max(window, kLargestView)) {}

std::span<const std::byte> WindowSource::View(std::uint64_t offset, std::size_t count) {
    if (offset > size_ || count > size_ - offset || count > window_) return {};
    if (offset < start_ || offset + count > start_ + filled_) {
        if (buffer_.empty()) buffer_.resize(window_);
        // The fill starts at offset and stops at the end of the file: with size 150000 and a
        // window of 100000, offset 120000 loads 30000 bytes.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(window_, size_ - offset));
        ++fills_;
        // Cleared before the read, because a failed ReadAt may leave the buffer half overwritten,
        // and later views must not use it.
        filled_ = 0;
        if (!ReadAt(offset, std::span(buffer_).first(n))) return {};
        start_ = offset;
        filled_ = n;
    }
    return std::span<const std::byte>(buffer_).subspan(static_cast<std::size_t>(offset - start_), count);
}

bool WindowSource::CopyOut(std::uint64_t offset, std::span<std::byte> out) {
    if (offset > size_ || out.size() > size_ - offset) return false;
    return ReadAt(offset, out);
}

bool SourceCursor::seek(std::uint64_t offset) {
    if (!ok_ || offset > limit_) return fail();
    offset_ = offset;
    return true;
}

std::span<const std::byte> SourceCursor::bytes(std::size_t count) {
    if (!ok_ || count > limit_ - offset_) {
        fail();
        return {};
    }
    const std::span<const std::byte> view = source_.View(offset_, count);
    // The source can refuse a range that lies inside the limit, for example one larger than its
    // window.
    if (view.size() != count) {
        fail();
        return {};
    }
    offset_ += count;
    return view;
}

std::uint8_t SourceCursor::u8() {
    const auto p = bytes(1);
    return p.empty() ? 0 : static_cast<std::uint8_t>(p[0]);
}

std::uint16_t SourceCursor::u16() {
    const auto p = bytes(2);
    return p.empty() ? 0 : static_cast<std::uint16_t>(static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8);
}

std::uint32_t SourceCursor::u32() {
    const auto p = bytes(4);
    if (p.empty()) return 0;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace orbx
