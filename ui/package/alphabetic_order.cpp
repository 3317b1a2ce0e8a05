/*
 * Orders texts the same way on every platform by turning each into a key of case-folded code
 * points. CompareAlphabetic builds two keys and compares them once; a longer sort can build its
 * keys beforehand and reuse them.
 */
#include "ui/package/alphabetic_order.h"

#include <QChar>

namespace orbx::ui {

namespace {

// Joins surrogate pairs, because comparing raw UTF-16 units would put U+1F600, stored as D83D
// DE00, before U+FF21.
std::u32string CodePoints(const QString& text) {
    std::u32string points;
    points.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            points += QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        } else {
            points += unit;
        }
    }
    return points;
}

// char32_t is unsigned, so a subtraction would wrap instead of going negative.
int Sign(char32_t a, char32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Lower case before the other forms of a letter, then by code point.
int CompareWritten(char32_t a, char32_t b) {
    // For "a" against "A" only the first is its own folded form, so the result is -1 although its
    // code point is larger.
    const bool aFolded = QChar::toCaseFolded(a) == a;
    const bool bFolded = QChar::toCaseFolded(b) == b;
    if (aFolded != bFolded) return aFolded ? -1 : 1;
    return Sign(a, b);
}

}  // namespace

AlphabeticKey::AlphabeticKey(const QString& text, bool caseSensitive) : folded_(CodePoints(text)) {
    // The copy has to be taken before the loop below folds the points in place.
    if (caseSensitive) written_ = folded_;
    for (char32_t& point : folded_) point = QChar::toCaseFolded(point);
}

int AlphabeticKey::compare(const AlphabeticKey& other) const {
    // When one text begins the other, the shorter comes first: "dm" before "dm1".
    if (const int order = folded_.compare(other.folded_); order != 0) return order < 0 ? -1 : 1;
    // Equal folded texts have equal lengths, and so have their written forms.
    for (std::size_t i = 0; i < written_.size() && i < other.written_.size(); ++i)
        if (written_[i] != other.written_[i]) return CompareWritten(written_[i], other.written_[i]);
    return 0;
}

int CompareAlphabetic(const QString& a, const QString& b, bool caseSensitive) {
    return AlphabeticKey(a, caseSensitive).compare(AlphabeticKey(b, caseSensitive));
}

}  // namespace orbx::ui
