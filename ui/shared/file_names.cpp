/*
 * Turns file names from bytes into display text and back without losing a byte, and reads the path
 * out of file URLs. NameToText walks the bytes with ValidSequenceLength and escapes whatever that
 * refuses; TextToName undoes the escapes. FileUrlPath goes through TextToName before it decodes
 * the percent escapes, so both kinds of escape end up as plain bytes.
 */
#include "ui/shared/file_names.h"

#include <QFile>

#include "platform/path_bytes.h"
#include "platform/window/qt_names.h"

namespace orbx::ui {
namespace {

// Or-ed with the refused byte: 0xE9 becomes U+DCE9. Bytes below 0x80 are always valid, so escapes
// stay within U+DC80..U+DCFF, the range TextToName looks for.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at the front of text, 0 when the first
// byte does not start one. Overlong forms, encoded surrogates and code points
// past U+10FFFF are not valid: they would not come back as the same bytes.
std::size_t ValidSequenceLength(std::string_view text, char32_t& codePoint) {
    // Text must not be empty, as byte 0 is read unchecked. The cast keeps bytes from 0x80 up from
    // turning negative where char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is invalid.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte form
    // must reach.
    if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

}  // namespace

QString NameToText(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        char32_t codePoint = 0;
        std::size_t length = ValidSequenceLength(bytes, codePoint);
        if (length == 0) {
            // Only this one byte is consumed, so the bytes after it are judged afresh and may
            // still start a valid sequence.
            text += QChar(static_cast<char16_t>(kEscapeBase | static_cast<unsigned char>(bytes[0])));
            length = 1;
        } else if (codePoint >= 0x10000) {
            // Split into a UTF-16 pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            const char32_t rest = codePoint - 0x10000;
            text += QChar(static_cast<char16_t>(0xD800 + (rest >> 10)));
            text += QChar(static_cast<char16_t>(0xDC00 + (rest & 0x3FF)));
        } else {
            text += QChar(static_cast<char16_t>(codePoint));
        }
        bytes.remove_prefix(length);
    }
    return text;
}

std::string TextToName(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Real pairs are tested before escapes, because a low half can lie in the escape range:
        // U+10080 is D800 DC80.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes += static_cast<char>(unit & 0xFF);
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(bytes, 0xFFFD);  // typed text cannot name such a byte
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

std::optional<std::string> FileUrlPath(const QString& text) {
    static const QString kScheme = QStringLiteral("file://");
    if (!text.startsWith(kScheme, Qt::CaseInsensitive)) return std::nullopt;
    QString rest = text.mid(kScheme.size());
    // Cuts nine characters, not ten, so the slash after the host stays for the next check. Any
    // other host fails that check.
    if (rest.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive)) rest = rest.mid(9);
    if (!rest.startsWith(QLatin1Char('/'))) return std::nullopt;
    // The escapes stand for bytes; what is not escaped is the name's own text.
    QByteArray bytes = QByteArray::fromPercentEncoding(QByteArray::fromStdString(TextToName(rest)));
    if (bytes.contains('\0')) return std::nullopt;
    return std::string(UrlPathAsLocalPath(bytes.toStdString()));
}

bool TextNamesFile(const QString& text, std::string_view bytes) { return QtTextReachesName(text, bytes); }

bool IsSeparator(QChar c) { return IsFolderSeparator(c.unicode()); }

qsizetype LastSeparator(const QString& text) {
    // The index is signed, so empty text starts at -1 and skips the loop. "/home/a/b" gives 7.
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (IsSeparator(text[i])) return i;
    return -1;
}

}  // namespace orbx::ui
