// The windows' one alphabetical order, a table of names and the order they
// must take. The same program runs on Linux and, cross-built, under Wine,
// so both platforms are held to this one table.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QStringList>

#include "ui/package/alphabetic_order.h"

namespace orbx::uitest {
namespace {

// One row of the table. The order in given matters where names compare equal, because such names
// must come out in the order they went in.
struct OrderCase {
    const char* what;
    bool caseSensitive;
    QStringList given;
    QStringList sorted;
};

// Sorts keys paired with the index of their name, then picks the names by index, so the result
// holds the texts as given and not a folded form.
QStringList Sorted(const QStringList& given, bool caseSensitive) {
    std::vector<std::pair<ui::AlphabeticKey, qsizetype>> keys;
    for (qsizetype i = 0; i < given.size(); ++i) keys.emplace_back(ui::AlphabeticKey(given[i], caseSensitive), i);
    // The index takes no part in the comparison; keeping equal names in order is left to the
    // stable sort. For Wall, walls, wall, WALL with case ignored, indexes 0, 2 and 3 are equal and
    // stay in that order, and index 1 follows them.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    for (const auto& key : keys) sorted << given[key.second];
    return sorted;
}

// Takes UTF-16 units, so the table can hold a lone surrogate such as U+DCE9, which has no valid
// UTF-8 form.
QString U(const char16_t* text) { return QString::fromUtf16(text); }

TEST(AlphabeticOrder, TableOfNames) {
    // The ASCII rows pin the direction of the folding. Folded to lower case, a_b comes before aB
    // because the underscore (0x5F) is below b (0x62); folded to upper case, B (0x42) would come
    // first. In the same way dm1.bsp precedes dm10.bsp because the full stop (0x2E) is below 0
    // (0x30). With case counting, case decides between names that are otherwise equal: WALL still
    // comes before walls.
    const std::vector<OrderCase> cases = {
        {"digits before letters", false, {"aerowalk", "broken2", "2box4", "4u2map12a"},
         {"2box4", "4u2map12a", "aerowalk", "broken2"}},
        {"punctuation before digits and letters", false, {"awater", "+0comp10_1", "_pit", "0cell"},
         {"+0comp10_1", "0cell", "_pit", "awater"}},
        {"the map list's order for ASCII: underscore before letters, digits by character", false,
         {"dmx.bsp", "dm_canyon.bsp", "DM2.bsp", "dm10.bsp", "dm1.bsp", "aB.bsp", "a_b.bsp"},
         {"a_b.bsp", "aB.bsp", "dm1.bsp", "dm10.bsp", "DM2.bsp", "dm_canyon.bsp", "dmx.bsp"}},
        {"case ignored: equal names keep their order", false, {"Wall", "walls", "wall", "WALL"},
         {"Wall", "wall", "WALL", "walls"}},
        {"case counting: lower case first among names equal but for case", true, {"walls", "Wall", "WALL", "wall"},
         {"wall", "Wall", "WALL", "walls"}},
        {"accented letters fold, and sort by code point after z", false,
         {U(u"\u00e9crou"), U(u"zeta"), U(u"\u00c9clair"), U(u"eclair")},
         {U(u"eclair"), U(u"zeta"), U(u"\u00c9clair"), U(u"\u00e9crou")}},
        {"accented letters with case counting", true, {U(u"\u00c9t\u00e9"), U(u"\u00e9t\u00e9"), U(u"\u00e9T\u00c9")},
         {U(u"\u00e9t\u00e9"), U(u"\u00e9T\u00c9"), U(u"\u00c9t\u00e9")}},
        {"Cyrillic and Greek fold by Unicode's simple folding", false,
         {U(u"\u0411\u0435\u0442\u0430"), U(u"\u0430\u043b\u044c\u0444\u0430"), U(u"\u03a3\u03b9\u03b3\u03bc\u03b1"),
          U(u"\u03b1\u03bb\u03c6\u03b1")},
         {U(u"\u03b1\u03bb\u03c6\u03b1"), U(u"\u03a3\u03b9\u03b3\u03bc\u03b1"), U(u"\u0430\u043b\u044c\u0444\u0430"),
          U(u"\u0411\u0435\u0442\u0430")}},
        {"the Kelvin sign is a k, the long s an s", false, {U(u"\u212Aelvin"), U(u"kelvi"), U(u"\u017Fun")},
         {U(u"kelvi"), U(u"\u212Aelvin"), U(u"\u017Fun")}},
        // UTF-16 order would put the surrogate pair (0xD835) before U+FFFD.
        {"code points beyond the first plane sort by code point", false, {U(u"\U0001D400"), U(u"\uFFFD"), U(u"\uE000")},
         {U(u"\uE000"), U(u"\uFFFD"), U(u"\U0001D400")}},
        // A name's byte that is not UTF-8 shows as a lone surrogate U+DC80..U+DCFF.
        {"escaped bytes sort by their escape, after the letters of the first planes' start", false,
         {U(u"caf\xdce9.bsp"), U(u"caf\u00e9.bsp"), U(u"cafe.bsp")},
         {U(u"cafe.bsp"), U(u"caf\u00e9.bsp"), U(u"caf\xdce9.bsp")}},
        {"a shorter name that starts a longer one comes first", false, {"maps1", "map", "MAPS"}, {"map", "MAPS", "maps1"}},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(Sorted(c.given, c.caseSensitive), c.sorted) << c.what;
        // With case counting no two names are equal: the order given is lost.
        if (c.caseSensitive) {
            // The stable sort would hide a comparison that wrongly returns 0, so the names are
            // also given the other way round. The row walls, Wall, WALL, wall becomes wall, WALL,
            // Wall, walls; if Wall and WALL compared equal, they would stay in the wrong order.
            QStringList reversed = c.given;
            std::reverse(reversed.begin(), reversed.end());
            EXPECT_EQ(Sorted(reversed, true), c.sorted) << c.what << ", given reversed";
        }
    }
}

TEST(AlphabeticOrder, CompareIsAntisymmetricAndEqualOnlyForFoldedEquals) {
    EXPECT_EQ(ui::CompareAlphabetic("Wall", "wall", false), 0);
    // The same pair is asked both ways round and the sign must turn with it; a sort given a
    // comparison without that property has no defined result.
    EXPECT_GT(ui::CompareAlphabetic("Wall", "wall", true), 0);
    EXPECT_LT(ui::CompareAlphabetic("wall", "Wall", true), 0);
    EXPECT_LT(ui::CompareAlphabetic("wall", "walls", true), 0);
    EXPECT_EQ(ui::CompareAlphabetic("", "", true), 0);
    EXPECT_LT(ui::CompareAlphabetic("", "a", false), 0);
}

}  // namespace
}  // namespace orbx::uitest
