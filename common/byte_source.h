#pragma once
// Random access to a file without holding it in memory: the self-extracting
// stub is a 32-bit program, and a package of a gigabyte or two does not fit
// in its address space. Readers ask for small pieces; a source hands out
// views that stay valid until its next call. Free of any platform's calls,
// so the stub, built for Windows, compiles it too; common/file.h gives the
// source over a file here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orbx {

// The largest piece the archive reader asks for at once: an end record with
// a comment of the longest length. A windowed source must hold at least this.
inline constexpr std::size_t kLargestView = 22 + 0xFFFF;

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // The bytes [offset, offset + count), valid until the next call; an empty
    // span when they are not all in the file, count exceeds the source's
    // window, or reading failed.
    virtual std::span<const std::byte> View(std::uint64_t offset, std::size_t count) = 0;
    // Copies the bytes [offset, offset + out.size()) into out, however many;
    // false when they are not all in the file or reading failed.
    virtual bool CopyOut(std::uint64_t offset, std::span<std::byte> out) = 0;
};

// Bytes already in memory (tests, the fuzzer, the converter's check).
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::span<const std::byte> View(std::uint64_t offset, std::size_t count) override;
    bool CopyOut(std::uint64_t offset, std::span<std::byte> out) override;

private:
    std::span<const std::byte> bytes_;
};

// Reads through one buffer of a fixed size that moves to wherever the reader
// looks next; a subclass supplies the reads.
class WindowSource : public ByteSource {
public:
    // window is raised to kLargestView when smaller.
    WindowSource(std::uint64_t size, std::size_t window);
    std::uint64_t size() const override { return size_; }
    std::span<const std::byte> View(std::uint64_t offset, std::size_t count) override;
    // Reads straight into out, past the window.
    bool CopyOut(std::uint64_t offset, std::span<std::byte> out) override;

    std::size_t window() const { return window_; }
    // How often the buffer was filled; the tests watch the window move.
    std::uint64_t fills() const { return fills_; }

protected:
    // Fills out with the bytes at offset; false on a read error.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::byte> out) = 0;

private:
    std::uint64_t size_;
    std::size_t window_;
    std::vector<std::byte> buffer_;  // taken at the first fill
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t fills_ = 0;
};

// A little-endian cursor over a source, with ByteReader's rules: a read past
// the end returns zeros and makes ok() false for good. A text or bytes view
// lasts until the cursor's or the source's next read.
class SourceCursor {
public:
    explicit SourceCursor(ByteSource& source, std::uint64_t limit = UINT64_MAX)
        : source_(source), limit_(limit < source.size() ? limit : source.size()) {}

    bool ok() const { return ok_; }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t remaining() const { return ok_ ? limit_ - offset_ : 0; }

    bool seek(std::uint64_t offset);
    bool skip(std::uint64_t count) { return count <= limit_ - offset_ ? seek(offset_ + count) : seek(UINT64_MAX); }
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::span<const std::byte> bytes(std::size_t count);
    std::string_view text(std::size_t count) {
        const auto s = bytes(count);
        return {reinterpret_cast<const char*>(s.data()), s.size()};
    }

private:
    bool fail() {
        ok_ = false;
        return false;
    }

    ByteSource& source_;
    std::uint64_t limit_;
    std::uint64_t offset_ = 0;
    bool ok_ = true;
};

}  // namespace orbx
