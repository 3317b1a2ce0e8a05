/*
 * Turns the bytes of a zip entry's name into UTF-16 units, and those units back into UTF-8 for
 * showing. DecodeEntryName either decodes UTF-8 or looks bytes from 0x80 up in a table.
 * DisplayName runs the longer path: ShownName escapes the raw bytes, DecodeEntryName decodes them,
 * and the units are encoded again, so names in both encodings come out as valid UTF-8. UpcaseUnit
 * stands apart and folds a single unit through a sorted table of runs.
 */
#include "zip/decoded_name.h"

#include <cstdint>

#include "zip/entry_name.h"

namespace orbx::zip {
namespace {

// Letters that share one distance to their upper case form a run, so a search over runs replaces a
// table with a row for each unit.
struct UpcaseRun {
    char16_t first;
    char16_t last;
    char16_t difference;  // added modulo 2^16
    std::uint8_t step;    // every letter of the run (1) or every second one (2)
};

#include "zip/name_tables.inc"

constexpr wchar_t kReplacement = 0xFFFD;

void AppendUtf8(std::wstring& out, std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out += static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        // The lead byte gives the length; 0 marks a byte that cannot start a sequence, such as a
        // continuation byte, and the code computed from it is then not used.
        const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        std::uint32_t code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        bool valid = length != 0 && i + length <= name.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(name[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogate halves and values past U+10FFFF are not
        // characters; Windows does not read them as one either.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The smallest value for each length catches overlong forms: C0 AF gives 0x2F, below the
        // 0x80 that two bytes must reach.
        if (valid) valid = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out += kReplacement;
            // Only one byte is skipped, so the next is tried as a lead itself: E2 82 41 gives two
            // U+FFFD and then "A".
            ++i;
            continue;
        }
        if (code < 0x10000) {
            out += static_cast<wchar_t>(code);
        } else {
            // U+1F600 leaves 0xF600 after the subtraction; its upper ten bits give D83D and its
            // lower ten DE00.
            out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        i += length;
    }
}

}  // namespace

std::wstring DecodeEntryName(std::string_view name, bool utf8) {
    std::wstring out;
    // Enough for both encodings: no byte yields more than one unit, and four bytes of UTF-8 yield
    // at most two.
    out.reserve(name.size());
    if (utf8) {
        AppendUtf8(out, name);
        return out;
    }
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        out += u < 0x80 ? static_cast<wchar_t>(u) : kCp437High[u - 0x80];
    }
    return out;
}

wchar_t UpcaseUnit(wchar_t unit) {
    if (unit < 0x61 || static_cast<std::uint32_t>(unit) >> 16 != 0) return unit;
    // The last run that starts at or before unit.
    std::size_t low = 0, high = sizeof kUpcaseRuns / sizeof kUpcaseRuns[0];
    // Needs runs sorted by their first unit. Low can still be run 0 when unit lies before every
    // run, which the range check below catches.
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        (kUpcaseRuns[middle].first <= unit ? low : high) = middle;
    }
    const UpcaseRun& run = kUpcaseRuns[low];
    // Rejects units in the gap after a run, and those that a run of step 2 passes over.
    if (unit < run.first || unit > run.last || (unit - run.first) % run.step != 0) return unit;
    // The cut to 16 bits makes a large difference act as a subtraction: 0x61 + 0xFFE0 is 0x10041,
    // which becomes 0x41.
    return static_cast<wchar_t>(static_cast<char16_t>(unit + run.difference));
}

}  // namespace orbx::zip

namespace orbx::zip {

std::string DisplayName(std::string_view name, bool utf8) {
    const std::wstring units = DecodeEntryName(ShownName(name, utf8), utf8);
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = static_cast<std::uint32_t>(units[i]) & 0xFFFF;
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size()) {
            const std::uint32_t low = static_cast<std::uint32_t>(units[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // A joined pair is at least 0x10000, so the test for lone halves below does not
                // touch it.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;  // a lone half
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace orbx::zip
