#include <gtest/gtest.h>

#include "analysis/map_list.h"

namespace orbx {
namespace {

TEST(MapList, OrderIgnoresLetterCaseAndComparesBytes) {
    // Digits before "_" before letters; equal names keep their order; bytes
    // above 127 after ASCII, undecoded.
    std::vector<std::string> names = {"dm_canyon.bsp", "DM1.bsp", "b\xe9.bsp", "dm1.bsp", "[x].bsp", "a.map", "Dm0.map"};
    SortMapList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"[x].bsp", "a.map", "b\xe9.bsp", "Dm0.map", "DM1.bsp", "dm1.bsp",
                                               "dm_canyon.bsp"}));

    const std::vector<std::string> list = {"DM1.bsp", "dm_canyon.bsp"};
    EXPECT_EQ(MapListPlace(list, "dm1.BSP"), 1u);  // after the equal one
    EXPECT_EQ(MapListPlace(list, "dm0.bsp"), 0u);
    EXPECT_EQ(MapListPlace(list, "e.bsp"), 2u);
}

TEST(MapList, HasFindsANameInAnyLetterCaseOnly) {
    const std::vector<std::string> list = {"[x].bsp", "a.map", "b\xe9.bsp", "DM1.bsp", "dm_canyon.bsp"};
    for (const char* listed : {"dm1.bsp", "Dm1.BSP", "DM_CANYON.bsp", "A.MAP", "[x].bsp", "b\xe9.BSP"})
        EXPECT_TRUE(MapListHas(list, listed)) << listed;
    // A near name on either side of a listed one, "_" against a letter, a
    // byte above 127 in another case, and the ends of the list.
    for (const char* absent : {"dm1.bs", "dm1.bspx", "dm0.bsp", "dm2.bsp", "dm^canyon.bsp", "b\xc9.bsp", "", "zz.bsp"})
        EXPECT_FALSE(MapListHas(list, absent)) << absent;
    EXPECT_FALSE(MapListHas({}, "dm1.bsp"));
}

}  // namespace
}  // namespace orbx
