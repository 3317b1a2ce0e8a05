// The same files give the same archive, and the same archive the same
// program, however much time passes between the runs.

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include <utime.h>

#include "packaging/make_zip_run.h"
#include "support.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

// Builds a moment from calendar fields in the machine's own time zone, the zone Shown() prints in.
// tm counts years from 1900 and months from 0, so 2010 and 5 are stored as 110 and 4. With
// tm_isdst at -1, mktime works out daylight saving itself; a fixed 0 could move a summer time by
// an hour.
std::time_t LocalTime(int year, int month, int day, int hour) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A time as `zipinfo -T` shows it.
std::string Shown(std::time_t time) {
    std::tm t{};
    localtime_r(&time, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d.%H%M%S", &t);
    return text;
}

// Sets access and modification time alike. ASSERT_EQ may stand only in a function returning void,
// and on failure it leaves just this helper: the calling test runs on.
void SetModificationTime(const fs::path& path, std::time_t time) {
    const utimbuf times{time, time};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Entry name -> its time, read by Info-ZIP's zipinfo.
std::map<std::string, std::string> EntryTimes(const fs::path& archive) {
    std::map<std::string, std::string> times;
    std::istringstream lines(test::RunCommand("zipinfo -T " + test::Quote(archive)).output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // An entry's line has eight words, the first being the ten characters of its permissions;
        // the heading and totals lines do not fit and are dropped. The time is word 6 and the name
        // word 7. A name with a space would split into more words and be left out, so the tests
        // use names without spaces.
        if (words.size() == 8 && words[0].size() == 10) times[words[7]] = words[6];
    }
    return times;
}

// Holds SOURCE_DATE_EPOCH at the case's value, or unset, for as long as the object lives. The
// destructor unsets the variable and does not bring back a value from before, so every pack starts
// from its own case alone.
class EpochVariable {
public:
    explicit EpochVariable(const std::optional<std::time_t>& epoch) {
        if (epoch) ::setenv("SOURCE_DATE_EPOCH", std::to_string(*epoch).c_str(), 1);
        else ::unsetenv("SOURCE_DATE_EPOCH");
    }
    ~EpochVariable() { ::unsetenv("SOURCE_DATE_EPOCH"); }
};

struct SameBytesCase {
    const char* name;
    std::optional<std::string> description;
    std::optional<std::time_t> epoch;
    std::map<std::string, std::string> times;  // what zipinfo shows
};

TEST(SameBytes, PackingTheSameFilesLaterGivesTheSameArchive) {
    test::TempDir dir;
    // The epoch lies between the two file times, so a cap at the epoch changes the newer file's
    // time and leaves the older one's.
    const std::time_t older = LocalTime(2010, 5, 1, 12);
    const std::time_t newer = LocalTime(2012, 6, 1, 12);
    const std::time_t epoch = LocalTime(2011, 1, 1, 12);
    std::string texture;
    // The bytes come from a formula, so each test run packs the same data. The shifted part
    // changes every 32 bytes, so the pattern repeats only after 8192 bytes instead of after 256.
    for (int i = 0; i < 200000; ++i) texture += static_cast<char>((i * 7) ^ (i >> 5));
    test::WriteBytes(dir / "Dravik/main/maps/dm1.bsp", std::string(5000, 'm') + "IBSP");
    test::WriteBytes(dir / "Dravik/main/textures/w.tga", texture);
    test::WriteBytes(dir / "Dravik/main/pics/p.png", "png bytes");
    SetModificationTime(dir / "Dravik/main/maps/dm1.bsp", older);
    SetModificationTime(dir / "Dravik/main/textures/w.tga", newer);
    SetModificationTime(dir / "Dravik/main/pics/p.png", older);
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "work");

    const std::map<std::string, std::string> ownTimes = {
        {"main/maps/dm1.bsp", Shown(older)}, {"main/textures/w.tga", Shown(newer)}, {"main/pics/p.png", Shown(older)}};
    // Both maps come in by value, so ownTimes stays as it is for the next case. A name already
    // present gets the new time.
    auto with = [](std::map<std::string, std::string> times, std::map<std::string, std::string> more) {
        for (auto& [name, time] : more) times[name] = time;
        return times;
    };
    // File_Id.diz has no source file with a time of its own: it is expected to show the newest
    // packed file's time, 2012, or 2011 when the epoch caps it.
    const std::vector<SameBytesCase> cases = {
        {"plain", std::nullopt, std::nullopt, ownTimes},
        {"described", "My map\r\nby me", std::nullopt, with(ownTimes, {{"File_Id.diz", Shown(newer)}})},
        {"capped", "My map", epoch,
         with(ownTimes, {{"main/textures/w.tga", Shown(epoch)}, {"File_Id.diz", Shown(epoch)}})},
    };

    // The run number goes only into the archive's file name; all other input is the same for both
    // runs, so any differing byte comes from the time of packing.
    auto pack = [&](const SameBytesCase& c, int run) {
        EpochVariable variable(c.epoch);
        ZipPreferences zip;
        test::RecordingMessages messages;
        MakeZipRequest request;
        request.run.messages = &messages;
        request.archivePath = dir / "out" / (std::string(c.name) + "-" + std::to_string(run) + ".zip");
        request.installDir = (dir / "Dravik").string();
        request.packageList = {"/main/maps/dm1.bsp", "/main/textures/w.tga", "/main/pics/p.png"};
        request.description = c.description;
        request.workingFolder = dir / "work";
        request.tempFolder = dir / "work";
        request.sourceDateEpoch = SourceDateEpoch();
        EXPECT_TRUE(MakeZip(zip, request).complete()) << c.name;
        return request.archivePath;
    };

    std::vector<fs::path> first;
    // All first archives are made before the one pause, so a single wait serves every case.
    for (const auto& c : cases) first.push_back(pack(c, 1));
    // Zip times count in two-second steps; File_Id.diz is written anew.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const fs::path second = pack(cases[i], 2);
        EXPECT_EQ(test::ReadBytes(first[i]), test::ReadBytes(second));
        // Comparing whole maps also catches an entry that is missing or was added.
        EXPECT_EQ(EntryTimes(second), cases[i].times);
        EXPECT_TRUE(test::UnzipTestPasses(second));
    }
}

TEST(SameBytes, ConvertingTheSameArchiveLaterGivesTheSameProgram) {
    test::TempDir dir;
    test::WriteZipWithPython(dir / "pack.zip", {{"main/maps/dm1.bsp", std::string(30000, 'b')}, {"File_Id.diz", "A map"}},
                             "comment");
    test::WriteBytes(dir / "bin/ZipSFX.bin", test::MakeStub(true));
    // Each run has a folder of its own, because the program is written beside the archive under
    // the archive's name. Both copies are called pack.zip, so only the folder and the time differ.
    auto convert = [&](const std::string& folder) {
        fs::create_directories(dir / folder);
        fs::copy_file(dir / "pack.zip", dir / folder / "pack.zip");
        ConversionJob job;
        job.archive = dir / folder / "pack.zip";
        job.settings.programFolder = dir / "bin";
        job.settings.dataFolder = dir / "share";
        job.settings.trash = [](const fs::path&) { return TrashOutcome{false, "no trash here"}; };
        job.settings.sfx.caption = "Install";
        job.settings.sfx.icon = test::MakeIcon();
        EXPECT_EQ(ConvertToSfx(job, {}).result, 0);
        return test::ReadBytes(dir / folder / "pack.exe");
    };
    const std::string first = convert("a");
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const std::string second = convert("b");
    // Two empty results would be equal as well, so the first must hold something.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace orbx
