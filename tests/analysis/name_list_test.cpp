/*
 * Checks a list of names that ignores ASCII letter case but keeps the spelling it was given first.
 * One test fixes the rules with a few names; the other runs thousands of random adds and erases
 * next to a std::map and compares results at every step. At the end the walk, the lookups and
 * reuse after clear are compared as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "analysis/name_list.h"
#include "common/text.h"

namespace orbx {
namespace {

TEST(NameList, FirstSpellingStaysAndTheWalkIsInCaseInsensitiveOrder) {
    NameList list;
    EXPECT_TRUE(list.add("/main/Textures/", "city/Wall", ".tga"));
    EXPECT_FALSE(list.add("/MAIN/textures/CITY/wall.TGA"));  // the same name in pieces or whole
    EXPECT_FALSE(list.add("/main/textures/city/", "wall.tga"));
    EXPECT_TRUE(list.add("/main/env/sky_bk.tga"));
    EXPECT_TRUE(list.add("/main/env/sky1bk.tga"));
    EXPECT_TRUE(list.add(""));
    EXPECT_TRUE(list.contains("/MAIN/ENV/SKY1BK.TGA"));
    EXPECT_FALSE(list.contains("/main/env/sky2bk.tga"));
    // The empty name sorts first, "1" (0x31) comes before "_" (0x5F), and "Textures" sorts as
    // "textures", after "env".
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()),
              (std::vector<std::string>{"", "/main/env/sky1bk.tga", "/main/env/sky_bk.tga", "/main/Textures/city/Wall.tga"}));
}

TEST(NameList, ManyAddsAndErasesAgreeWithASimpleModel) {
    // A small pool in mixed case makes repeats, and enough names that the
    // table grows and erased slots sit inside runs of neighbours.
    std::mt19937 random(7);
    // The generator's fixed seed gives the same steps on every run, so a failing step number can
    // be reproduced.
    NameList list;
    std::map<std::string, std::string> model;  // lower-cased -> first spelling
    for (int step = 0; step < 60000; ++step) {
        std::string name = "t" + std::to_string(random() % 3000);
        for (char& c : name)
            if (random() % 2) c = AsciiUpper(c);
        const std::string key = ToLowerAscii(name);
        // Two steps in three add and one erases, so names keep being erased and added again, often
        // in another spelling.
        switch (random() % 3) {
        case 0:
        case 1:
            // emplace leaves an existing entry alone, which is the rule that the first spelling
            // stays. After an erase the next add sets the spelling anew.
            ASSERT_EQ(list.add(name), model.emplace(key, name).second) << step;
            break;
        default:
            ASSERT_EQ(list.erase(name), model.erase(key) == 1) << step;
        }
        ASSERT_EQ(list.size(), model.size()) << step;
    }
    std::vector<std::string> expected;
    // The map is ordered by its lower-cased keys, so its walk is the case-insensitive order the
    // list must give.
    for (const auto& [key, name] : model) expected.push_back(name);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), expected);
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "T" + std::to_string(i);
        EXPECT_EQ(list.contains(name), model.count(ToLowerAscii(name)) == 1) << name;
    }
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.contains("t1"));
    // True shows that clear left no trace of an earlier "t1" and that the list can be used again.
    EXPECT_TRUE(list.add("t1"));
}

}  // namespace
}  // namespace orbx
