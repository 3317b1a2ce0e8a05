#pragma once
// The one alphabetical order of the windows: the package grid's text sort
// and the Open/Add Maps file list. It is ours rather than the platform's,
// because the platforms' locale-aware orders disagree (and Qt's collation
// keys on Windows are unreliable), so a list would read differently on
// Linux and on Windows.
//
// Texts compare code point by code point after Unicode simple case folding
// (Qt's own table, the same on every platform); a lone surrogate, which a
// file name's escaped byte becomes, is a code point of its own. With
// letter case counting, texts that fold alike are then told apart at their
// first differing code point: the one that is its own folded form (lower
// case) first, else the smaller code point. Without it they compare equal,
// and a stable sort keeps them in their previous order.
//
// For plain ASCII names this is the map list's order: digits and most
// punctuation before letters, "dm1" before "dm_canyon" before "dmx".

#include <string>

#include <QString>

namespace orbx::ui {

// The key that orders texts as CompareAlphabetic does, made once per text
// when many are sorted.
class AlphabeticKey {
public:
    AlphabeticKey(const QString& text, bool caseSensitive);
    // <0, 0, >0 like strcmp.
    int compare(const AlphabeticKey& other) const;

private:
    std::u32string folded_;
    // The code points as written; empty unless letter case counts.
    std::u32string written_;
};

// The comparison of that order, for two texts compared once.
int CompareAlphabetic(const QString& a, const QString& b, bool caseSensitive);

}  // namespace orbx::ui
