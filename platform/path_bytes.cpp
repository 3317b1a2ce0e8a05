// The conversions between UTF-16 and WTF-8, the same on every system.
#include "platform/path_bytes.h"

namespace orbx {

// Turns names between bytes and UTF-16 units so that decoding and encoding undo each other.
// Decoding is strict: one bad sequence rejects the whole input, and since each code point has just
// one accepted form, two different byte strings never give the same UTF-16. Encoding accepts every
// UTF-16 string, joining surrogate pairs and passing each code point to AppendUtf8, which keeps an
// unpaired surrogate as three bytes.
std::optional<std::u16string> Utf16FromWtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        // Subtracting from the size keeps the check free of overflow; i is below the size here, so
        // the loop below stays inside the input.
        if (bytes.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must
        // reach. F4 can still lead past 0x10FFFF, hence the upper bound.
        if (code < least || code > 0x10FFFF) return std::nullopt;
        i += length;
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600 here, which gives the units D83D and DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            continue;
        }
        // A paired surrogate written as two three-byte sequences is not
        // WTF-8: the pair has its four-byte form.
        const bool low = code >= 0xDC00 && code < 0xE000;
        if (low && !out.empty() && out.back() >= 0xD800 && out.back() < 0xDC00 && length == 3) return std::nullopt;
        out += static_cast<char16_t>(code);
    }
    return out;
}

// The code point is not checked: the caller must keep it at 0x10FFFF or below.
void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string Wtf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // A high surrogate at the end or without a low one after it fails this test and is encoded
        // alone.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, code);
    }
    return out;
}

}  // namespace orbx
