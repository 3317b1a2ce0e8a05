/*
 * Checks how include-list lines are split into rules and plain entries, and what each kind does to
 * a PackageList. The first tests call the pure string functions, the later ones run adds and
 * removals and compare the list's walk or size. Maps are passed as bare file names, so no map file
 * has to exist on disk.
 */
#include <gtest/gtest.h>

#include "analysis/include_rules.h"

namespace orbx {
namespace {

std::vector<std::string> Entries(const PackageList& list) { return {list.begin(), list.end()}; }

TEST(IncludeRules, WhatCountsAsARule) {
    EXPECT_TRUE(IsIncludeRule("/main/maps/Readme_<Map>.txt"));
    EXPECT_TRUE(IsIncludeRule("<mAp>"));
    // The marker must stand whole: a blank inside the angle brackets or a missing ">" leaves the
    // line a plain entry.
    EXPECT_FALSE(IsIncludeRule("/main/< MAP >.txt"));
    EXPECT_FALSE(IsIncludeRule("/main/<MAP.txt"));
    EXPECT_FALSE(IsIncludeRule("/main/maps/readme.txt"));
}

TEST(IncludeRules, ExpansionAndBaseNames) {
    EXPECT_EQ(ExpandIncludeRule("/main/<MAP>/<map>.txt", "a"), "/main/a/a.txt");
    EXPECT_EQ(ExpandIncludeRule("<MAP>", "<MAP>"), "<MAP>");  // inserted text is not searched again
    // The cut is at the last dot, so "dm.1.bsp" keeps "dm.1", and a name that is all extension
    // leaves an empty base.
    EXPECT_EQ(BaseName("dm.1.bsp"), "dm.1");
    EXPECT_EQ(BaseName("noext"), "noext");
    EXPECT_EQ(BaseName(".bsp"), "");
}

TEST(IncludeRules, AddAndRemoveForEveryMap) {
    const std::vector<std::string> maps = {"a.bsp", "b.map"};
    PackageList list;
    ApplyIncludeRule("/main/maps/Readme_<map>.txt", IncludeMode::Add, maps, list);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"/main/maps/Readme_a.txt", "/main/maps/Readme_b.txt"}));

    // Removal is not counted: a path another entry also gave goes too.
    list.add("/main/pics/a.pcx");
    ApplyIncludeRule("/main/pics/<MAP>.pcx", IncludeMode::Add, maps, list);
    RemoveIncludeEntry("/main/pics/<MAP>.pcx", maps, list);
    // The two Readme entries are left: a.pcx, added by hand and by the rule, and b.pcx are both
    // gone.
    EXPECT_EQ(list.size(), 2u);

    // A plain entry through ApplyIncludeRule is added once with maps, never without.
    ApplyIncludeRule("/plain.txt", IncludeMode::Add, maps, list);
    EXPECT_TRUE(list.contains("/PLAIN.TXT"));
    PackageList empty;
    ApplyIncludeRule("/plain.txt", IncludeMode::Add, {}, empty);
    EXPECT_TRUE(empty.empty());
}

TEST(IncludeRules, PlainEntriesKeepTheirSlashes) {
    PackageList list;
    // Here a plain entry goes in although the map list is empty, unlike with ApplyIncludeRule.
    AddIncludeEntry("/main/pics\\x.pcx", {}, list);
    AddIncludeEntry("/main/pics/x.pcx", {}, list);
    EXPECT_EQ(list.size(), 2u);
    RemoveIncludeEntry("/MAIN/PICS/X.PCX", {}, list);
    EXPECT_EQ(Entries(list), std::vector<std::string>{"/main/pics\\x.pcx"});
}

}  // namespace
}  // namespace orbx
