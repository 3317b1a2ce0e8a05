#pragma once
// Many small streams of the deflate cache in one file: a pack of thousands
// of small files would otherwise make, rename and later look up thousands
// of files, which costs more than deflating most of them.
//
// A batch is the entries back to back, each exactly as an entry file holds
// it (header, tag and stream), then an index of where each one lies, then
// a trailer that tags the index with the cache's secret. A batch is read
// under the rules of the entries: opened once without following a link,
// used only when it is a regular file of the user's own that nobody else
// may read or write, its index tagged by this cache and every place in it
// inside the file. A hit is then checked as any entry is, tag and
// inflation included; a batch that fails is passed over whole, and the
// streams it held are deflated and gathered anew.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packaging/deflate_entry.h"

namespace orbx {

// Little-endian throughout.
namespace deflate_batch {
inline constexpr std::string_view kMagic{"ORBXBAT1", 8};
// One record of the index: compressor 16, content 16, the file's size 8,
// where its entry starts 8, the entry's length 8, the file's CRC-32 4,
// reserved (zero) 4.
inline constexpr std::size_t kRecordSize = 64;
// The trailer: the magic 8, the number of records 8, where the index
// starts 8, reserved (zero) 8, and the tag of the index and the trailer's
// first 32 bytes, 16.
inline constexpr std::size_t kTrailerSize = 48;
inline constexpr std::size_t kTrailerTagAt = 32;
inline constexpr std::string_view kSuffix{".batch"};
// The most a batch may take: it is written once it holds this much or
// more (by at most one entry of a gathered file), so nothing longer is read.
inline constexpr std::uint64_t kLargest = std::uint64_t{32} << 20;
}  // namespace deflate_batch

// Where a batch holds the entry of one key.
struct DeflateBatchRecord {
    DeflateCacheKey key;
    std::uint32_t crc = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A batch as it fills up, with room for about expected bytes of entries
// made at once, so that no thread waits while it grows.
class DeflateBatchWriter {
public:
    explicit DeflateBatchWriter(std::size_t expected = 0) : expected_(expected) {}
    // entry: the key's entry as EncodeDeflateCacheEntry makes it.
    void add(const DeflateCacheKey& key, std::uint32_t crc, std::string_view entry);
    bool empty() const { return records_.empty(); }
    std::uint64_t size() const { return entries_.size(); }
    std::uint64_t filesSize() const { return filesSize_; }
    std::size_t count() const { return records_.size(); }
    // The whole batch, index and trailer after the entries; the writer is
    // empty again.
    std::string seal(const DeflateCacheSecret& secret);

private:
    std::size_t expected_;
    std::string entries_;
    std::vector<DeflateBatchRecord> records_;
    std::uint64_t filesSize_ = 0;
};

// The index's place from a batch's last kTrailerSize bytes, when the
// magic, the reserved field and the sizes fit a file of fileSize bytes.
struct DeflateBatchTrailer {
    std::uint64_t count = 0;
    std::uint64_t indexAt = 0;
};
std::optional<DeflateBatchTrailer> DecodeDeflateBatchTrailer(std::string_view trailer, std::uint64_t fileSize);
// The records of a batch from its index and trailer bytes (those from the
// trailer's indexAt to the end of the file), when secret gives their tag
// and every entry lies inside the entries' part and is long enough for a
// header.
std::optional<std::vector<DeflateBatchRecord>> DecodeDeflateBatchIndex(std::string_view indexAndTrailer,
                                                                       const DeflateBatchTrailer& trailer,
                                                                       const DeflateCacheSecret& secret);

}  // namespace orbx
