/*
 * Packs cache entries into one batch in memory and decodes the index of a finished batch. The
 * writer collects entry bytes and records side by side, then sealing appends the records and a
 * tagged trailer. Reading goes the other way: the trailer is decoded first, because it says where
 * the index starts, then the index is checked and turned into records. The writer takes no lock
 * itself; DeflateCache calls add and seal under its batchMutex_.
 */
#include "packaging/deflate_batch.h"

#include "common/byte_reader.h"
#include "packaging/cache_fields.h"

namespace orbx {

using namespace cache_fields;

void DeflateBatchWriter::add(const DeflateCacheKey& key, std::uint32_t crc, std::string_view entry) {
    // With room for an index of small files' records after it.
    if (entries_.empty()) entries_.reserve(expected_ + expected_ / 16);
    // The offset is the size before the append, so this must come before entries_ grows.
    records_.push_back({key, crc, entries_.size(), entry.size()});
    entries_ += entry;
    filesSize_ += key.size;
}

std::string DeflateBatchWriter::seal(const DeflateCacheSecret& secret) {
    using namespace deflate_batch;
    std::string bytes = std::move(entries_);
    const std::uint64_t indexAt = bytes.size();
    // Zero filling also sets the reserved fields, at 60 in each record and 24 in the trailer,
    // which the decoders require to be zero.
    std::string tail(records_.size() * kRecordSize + kTrailerSize, '\0');
    for (std::size_t k = 0; k < records_.size(); ++k) {
        const DeflateBatchRecord& record = records_[k];
        const std::size_t at = k * kRecordSize;
        PutHash(tail, at, record.key.compressor);
        PutHash(tail, at + 16, record.key.content);
        PutU64(tail, at + 32, record.key.size);
        PutU64(tail, at + 40, record.offset);
        PutU64(tail, at + 48, record.length);
        PutU32(tail, at + 56, record.crc);
    }
    const std::size_t trailerAt = records_.size() * kRecordSize;
    tail.replace(trailerAt, kMagic.size(), kMagic);
    PutU64(tail, trailerAt + 8, records_.size());
    PutU64(tail, trailerAt + 16, indexAt);
    DeflateCacheTag tag(secret);
    // With two records the trailer starts at 128, so the tag covers bytes 0 to 159 and fills 160
    // to 175, the batch's last 16, from which writeBatch takes its name.
    tag.add(std::string_view(tail).substr(0, trailerAt + kTrailerTagAt));
    PutHash(tail, trailerAt + kTrailerTagAt, tag.digest());
    bytes += tail;
    // A moved-from string has no promised content; clearing it makes the next add reserve and
    // count offsets from 0.
    entries_.clear();
    records_.clear();
    filesSize_ = 0;
    return bytes;
}

std::optional<DeflateBatchTrailer> DecodeDeflateBatchTrailer(std::string_view trailer, std::uint64_t fileSize) {
    using namespace deflate_batch;
    if (trailer.size() != kTrailerSize || fileSize < kTrailerSize || fileSize > kLargest) return std::nullopt;
    ByteReader in(trailer.data(), trailer.size());
    const std::string_view magic = in.text(kMagic.size());
    DeflateBatchTrailer found;
    found.count = ReadU64(in);
    found.indexAt = ReadU64(in);
    const std::uint64_t reserved = ReadU64(in);
    if (!in.ok() || magic != kMagic || reserved != 0) return std::nullopt;
    // Both are bounded by the file, so neither sum below can overflow.
    const std::uint64_t indexRoom = fileSize - kTrailerSize;
    if (found.indexAt > indexRoom || found.count > (indexRoom - found.indexAt) / kRecordSize) return std::nullopt;
    // The index must end exactly at the trailer: in a file of 1176 bytes, indexAt 1000 and two
    // records give 1128, which is 1176 - 48.
    if (found.indexAt + found.count * kRecordSize != indexRoom) return std::nullopt;
    return found;
}

std::optional<std::vector<DeflateBatchRecord>> DecodeDeflateBatchIndex(std::string_view indexAndTrailer,
                                                                       const DeflateBatchTrailer& trailer,
                                                                       const DeflateCacheSecret& secret) {
    using namespace deflate_batch;
    if (indexAndTrailer.size() != trailer.count * kRecordSize + kTrailerSize) return std::nullopt;
    const std::size_t tagAt = indexAndTrailer.size() - kTrailerSize + kTrailerTagAt;
    DeflateCacheTag tag(secret);
    tag.add(indexAndTrailer.substr(0, tagAt));
    ByteReader tagged(indexAndTrailer.data() + tagAt, indexAndTrailer.size() - tagAt);
    // The tag is checked before any record is parsed.
    if (tag.digest() != ReadHash(tagged) || !tagged.ok()) return std::nullopt;

    ByteReader in(indexAndTrailer.data(), indexAndTrailer.size() - kTrailerSize);
    std::vector<DeflateBatchRecord> records;
    records.reserve(static_cast<std::size_t>(trailer.count));
    for (std::uint64_t k = 0; k < trailer.count; ++k) {
        DeflateBatchRecord record;
        record.key.compressor = ReadHash(in);
        record.key.content = ReadHash(in);
        record.key.size = ReadU64(in);
        record.offset = ReadU64(in);
        record.length = ReadU64(in);
        record.crc = in.u32();
        const std::uint32_t reserved = in.u32();
        if (!in.ok() || reserved != 0) return std::nullopt;
        // Subtracting avoids a sum that could wrap: with indexAt 1000 and offset 900, a length of
        // 101 is refused.
        if (record.length < deflate_entry::kHeaderSize || record.offset > trailer.indexAt ||
            record.length > trailer.indexAt - record.offset)
            return std::nullopt;
        records.push_back(record);
    }
    return records;
}

}  // namespace orbx
