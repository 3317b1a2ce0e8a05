/*
 * Checks an archive's entries by name, position and data, and passes each fault to the listener
 * without stopping at it. CheckEntries reports refused names, has OverlappedBy find entries that
 * start inside another's data, then extracts the rest into the listener's sink or one that drops
 * the bytes. Entries, plan and overlap results share one index, so plan must be as long as entries
 * and in the same order.
 */
#include "zip/entry_check.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "zip/decoded_name.h"

namespace orbx::zip {
namespace {

class DiscardSink final : public ByteSink {
public:
    bool write(std::span<const std::byte>) override { return true; }
};

}  // namespace

// The first entry at a place keeps it.
std::vector<std::optional<std::size_t>> OverlappedBy(const std::vector<ZipEntry>& entries) {
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indexes, not entries, so results keep the archive's order. Stability lets the first
    // listed of two entries at the same offset become the owner.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].localOffset < entries[b].localOffset; });
    std::vector<std::optional<std::size_t>> overlapped(entries.size());
    std::optional<std::size_t> owner;  // the entry whose data reaches furthest so far
    std::uint64_t reach = 0;
    for (std::size_t i : order) {
        const ZipEntry& e = entries[i];
        // With a 30-byte header and 100 compressed bytes at offset 0, reach is 130: an entry at
        // 129 is overlapped, one at 130 is not. An overlapped entry leaves owner and reach
        // unchanged.
        if (owner && e.localOffset < reach) {
            overlapped[i] = owner;
            continue;
        }
        owner = i;
        reach = e.localOffset + kLocalHeaderSize + e.compressedSize;
    }
    return overlapped;
}

void CheckEntries(ByteSource& file, const std::vector<ZipEntry>& entries, const std::vector<PlannedEntry>& plan,
                  EntryCheckListener& listener) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (plan[i].name.verdict == NameVerdict::Refused)
            listener.finding({i, EntryFault::Refused, RefusalText(entries, plan[i])});

    const auto overlapped = OverlappedBy(entries);
    DiscardSink discard;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (plan[i].name.verdict == NameVerdict::Refused) continue;
        if (overlapped[i]) {
            const ZipEntry& owner = entries[*overlapped[i]];
            listener.finding({i, EntryFault::Damaged, "its data lies inside that of " + DisplayName(owner.name, owner.utf8)});
            continue;
        }
        std::optional<ExtractResult> result = listener.readAlready(i);
        if (!result) {
            ByteSink* sink = listener.sinkFor(i);
            result = ExtractEntry(file, entries[i], sink ? *sink : discard);
        }
        // Stopped comes from the sink's own refusal to go on, so it is no fault of the entry, and
        // the loop moves to the next one.
        if (result->status == ExtractStatus::Ok || result->status == ExtractStatus::Stopped) {
            listener.read(i);
            continue;
        }
        listener.finding({i, result->status == ExtractStatus::Unsupported ? EntryFault::Unsupported : EntryFault::Damaged,
                          result->message});
    }
}

}  // namespace orbx::zip
