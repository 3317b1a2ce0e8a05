/*
 * Feeds map source text to the parser and checks which textures, sky and sounds end up in a
 * MapResourceSet. Face lines are covered by a table of cases, key lines and line ends by separate
 * tests. ParseMapSource works on text in memory; ReadMapSource takes a path and reports a failed
 * read through the messages object. The last test joins the two by writing generated source to a
 * temporary folder and reading it back.
 */
#include <gtest/gtest.h>

#include "analysis/map_readers.h"
#include "demo/mapgen.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

// Copies the walk into a vector, so one comparison covers spelling, order and repeats.
std::vector<std::string> Names(const NameList& list) { return {list.begin(), list.end()}; }

// What a face named "test/num_0" brings: the ten digits plus colon, minus and space, in the list's
// order.
const std::vector<std::string> kNumberSet = {
    "test/num_0.tga", "test/num_1.tga", "test/num_2.tga", "test/num_3.tga",     "test/num_4.tga",
    "test/num_5.tga", "test/num_6.tga", "test/num_7.tga", "test/num_8.tga",     "test/num_9.tga",
    "test/num_colon.tga", "test/num_minus.tga", "test/num_space.tga"};

// The name becomes part of the gtest test name, so it must be unique and hold no blanks or
// punctuation.
struct SourceCase {
    const char* name;
    std::string text;
    std::vector<std::string> textures;  // in the list's (case-insensitive) order
};

class SourceFaces : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceFaces, TextureNamesFollowTheFaceRules) {
    MapResourceSet found;
    ParseMapSource(GetParam().text, found);
    EXPECT_EQ(Names(found.textures), GetParam().textures);
}

// A face line has "(" in its very first column. The name starts two places after the last ")",
// which skips one blank; a second blank there ends the name at once and leaves ".tga". Without any
// ")" the start falls on the second character, so "(abc def" gives "abc". The name runs to the
// next blank or the line's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceFaces,
    ::testing::Values(
        SourceCase{"OneBlankAfterLastParen", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) city/wall 0 0 0 1 1\n", {"city/wall.tga"}},
        SourceCase{"TwoBlanksGiveEmptyName", "( 0 0 0 )  city/wall 0\n", {".tga"}},
        SourceCase{"LeadingBlankOrTabIsNoFace", " ( 0 0 0 ) a 0\n\t( 0 0 0 ) b 0\n", {}},
        SourceCase{"FirstSpellingWins", "( 1 ) Rock 0\n( 1 ) ROCK 0\n( 1 ) rock 0\n", {"Rock.tga"}},
        SourceCase{"NumberTextureBringsTheSet", "( 1 ) test/num_0 0\n( 2 ) test/num_0 0\n", kNumberSet},
        SourceCase{"OtherCaseIsAPlainName", "( 1 ) TEST/NUM_0 0\n", {"TEST/NUM_0.tga"}},
        SourceCase{"NoParenStartsAtSecondChar", "(abc def\n", {"abc.tga"}},
        SourceCase{"NameRunsToLineEndWithoutBlank", "( 1 ) tail", {"tail.tga"}},
        SourceCase{"ParenAtLineEndGivesEmptyName", "( 1 )\n", {".tga"}},
        SourceCase{"LastLineWithoutBreakIsExamined", "( 1 ) a 0\n( 1 ) b 0", {"a.tga", "b.tga"}}),
    [](const auto& info) { return info.param.name; });

TEST(MapSourceReader, LineEndsDoNotChangeTheResult) {
    const std::string lf = "{\n\"sky\" \"night\"\n\"noise\" \"amb/wind\"\n( 1 ) wall 0\n}\n";
    std::string crlf, loneCr;
    // Puts a CR before every LF, so the two texts differ in nothing but their line ends.
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    loneCr = "\"sky\" \"ni\rght\"\n";  // a CR not before LF is dropped from the line
    MapResourceSet a, b, c;
    ParseMapSource(lf, a);
    ParseMapSource(crlf, b);
    ParseMapSource(loneCr, c);
    EXPECT_EQ(a.sky, "night");
    EXPECT_EQ(b.sky, a.sky);
    EXPECT_EQ(Names(b.sounds), Names(a.sounds));
    EXPECT_EQ(Names(b.textures), Names(a.textures));
    EXPECT_EQ(c.sky, "night");
}

TEST(MapSourceReader, KeysFollowTheCompiledMapRules) {
    MapResourceSet found;
    // An empty sky does not take the place, so "b" is kept and "c" comes too late. "NOISE" adds no
    // sound, so keys need their exact letter case, while the values "x" and "X" count as one name.
    ParseMapSource("\"sky\" \"\"\n\"sky\" \"b\"\n\"sky\" \"c\"\n\"Sky\" \"d\"\n\"noise\" \"x\"\n\"noise\" \"X\"\n"
                   "\"NOISE\" \"y\"\n",
                   found);
    EXPECT_EQ(found.sky, "b");
    EXPECT_EQ(Names(found.sounds), std::vector<std::string>{"x"});
}

TEST(MapSourceReader, GeneratedSourceAndMissingFile) {
    test::TempDir dir;
    mapgen::Entity world{{{"classname", "worldspawn"}, {"sky", "dusk"}}};
    mapgen::Entity speaker{{{"classname", "target_speaker"}, {"noise", "amb/drip"}}};
    mapgen::WriteFile(dir / "m.map", mapgen::MapSourceText({world, speaker}, {"rock", "sand"}));
    test::RecordingMessages messages;
    MapResourceSet found;
    ReadMapSource(dir / "m.map", found, messages);
    // Must hold before the second read, because the final check expects the absent file's message
    // to be the only one.
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(found.sky, "dusk");
    EXPECT_EQ(Names(found.sounds), std::vector<std::string>{"amb/drip"});
    EXPECT_EQ(Names(found.textures), (std::vector<std::string>{"rock.tga", "sand.tga"}));

    ReadMapSource(dir / "absent.map", found, messages);
    ASSERT_EQ(messages.texts(), std::vector<std::string>{kFileIoErrorMessage});
}

}  // namespace
}  // namespace orbx
