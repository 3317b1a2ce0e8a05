// The places where Windows games live on Linux and the search for the game
// in them, over fake home folders made here.

#include <gtest/gtest.h>

#include <fstream>

#include "app/game_places.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

// The parent folders are made first because an ofstream does not create them; binary mode keeps
// line breaks as given.
void Write(const fs::path& path, const std::string& text = "MZ") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps the order of the places, so comparing the result also checks their order and that none
// comes twice.
std::vector<std::string> Labels(const std::vector<GamePlace>& places) {
    std::vector<std::string> labels;
    for (const auto& place : places) labels.push_back(place.label);
    return labels;
}

std::vector<fs::path> Folders(const std::vector<GamePlace>& places) {
    std::vector<fs::path> folders;
    for (const auto& place : places) folders.push_back(place.folder);
    return folders;
}

// Writes the newer form, where each library is a numbered block with its path inside. The "label"
// key and the nested "apps" block, which has a numeric key of its own, are there for the reader to
// pass over. Paths go in unescaped, so a path with a quote or backslash needs its text written by
// hand.
std::string LibraryList(const std::vector<fs::path>& libraries) {
    std::string text = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i)
        text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i].string() +
                "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n";
    return text + "}\n";
}

TEST(GamePlaces, FindsWineSteamAndProtonPlacesLabelledOnceEachInOrder) {
    test::TempDir root;
    const fs::path home = root / "home";
    const fs::path mnt = root / "mnt";
    // Wine: $WINEPREFIX outside the home, ~/.wine, managed prefixes, and
    // folders in the managers' places that are not prefixes.
    fs::create_directories(root / "prefix/drive_c");
    fs::create_directories(home / ".wine/drive_c");
    fs::create_directories(home / ".local/share/bottles/bottles/Games/drive_c");
    // Without a drive_c inside, this folder is not taken as a prefix; "Games/Notes" below is left
    // out for the same reason.
    fs::create_directories(home / ".local/share/bottles/bottles/Broken");
    fs::create_directories(home / "Games/dravik/drive_c");
    fs::create_directories(home / "Games/Notes");
    fs::create_directories(home / ".PlayOnLinux/wineprefix/Dravik/drive_c");
    // Native Steam with a second library and one that is gone; ~/.steam/steam
    // is the same folder by a link. Flatpak Steam with its own list.
    const fs::path steam = home / ".local/share/Steam";
    fs::create_directories(steam / "steamapps/common");
    fs::create_directories(steam / "steamapps/compatdata/228980/pfx/drive_c");
    fs::create_directories(steam / "steamapps/compatdata/0");  // no prefix in it
    fs::create_directories(mnt / "SteamLibrary/steamapps/common");
    fs::create_directories(mnt / "SteamLibrary/steamapps/compatdata/99/pfx/drive_c");
    // The list names the Steam folder itself as well, which must not give a second place, and a
    // library whose folder does not exist.
    Write(steam / "steamapps/libraryfolders.vdf", LibraryList({steam, mnt / "SteamLibrary", mnt / "Gone"}));
    fs::create_directories(home / ".steam");
    // Steam can now be reached by two paths; the place is still listed once, under
    // ~/.local/share/Steam.
    fs::create_directory_symlink(steam, home / ".steam/steam");
    const fs::path flatpak = home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
    fs::create_directories(flatpak / "steamapps/common");
    fs::create_directories(mnt / "Flat/steamapps/common");
    // This list uses the older form, with the path as the numbered key's own value, and lies in
    // config instead of steamapps. The key that is not a number must not be taken for a library.
    Write(flatpak / "config/libraryfolders.vdf", "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1\"\n"
                                                 "\t\"1\"\t\"" + (mnt / "Flat").string() + "\"\n}\n");

    PlaceEnvironment environment = PlaceEnvironment::ForHome(home);
    // Set by hand after ForHome, this prefix lies outside the home, so its label below shows the
    // full path without a tilde.
    environment.winePrefix = root / "prefix";
    const auto places = WindowsGamePlaces(environment);

    // Wine prefixes come first, then Steam libraries, then Proton prefixes. The libraries named in
    // a Steam folder's list follow that folder, and the Proton prefixes follow the order of their
    // libraries.
    EXPECT_EQ(Labels(places), (std::vector<std::string>{
                                  "Wine: " + (root / "prefix").string(),
                                  "Wine: ~/.wine",
                                  "Wine: ~/.local/share/bottles/bottles/Games",
                                  "Wine: ~/.PlayOnLinux/wineprefix/Dravik",
                                  "Wine: ~/Games/dravik",
                                  "Steam library: ~/.local/share/Steam",
                                  "Steam library: " + (mnt / "SteamLibrary").string(),
                                  "Steam library: ~/.var/app/com.valvesoftware.Steam/.local/share/Steam",
                                  "Steam library: " + (mnt / "Flat").string(),
                                  "Proton: ~/.local/share/Steam/steamapps/compatdata/228980",
                                  "Proton: " + (mnt / "SteamLibrary/steamapps/compatdata/99").string(),
                              }));
    // The label check above lets the test go on after a failure, so this one must stop it before
    // places[9] is read from a shorter vector.
    ASSERT_EQ(places.size(), 11u);
    EXPECT_EQ(places[0].kind, PlaceKind::WinePrefix);
    // The label names the prefix, but the folder to search is the drive_c inside it.
    EXPECT_EQ(places[0].folder, root / "prefix/drive_c");
    EXPECT_EQ(places[1].folder, home / ".wine/drive_c");
    EXPECT_EQ(places[5].kind, PlaceKind::SteamLibrary);
    // A library is searched from steamapps/common, where the games lie, not from the library's own
    // folder.
    EXPECT_EQ(places[5].folder, steam / "steamapps/common");
    EXPECT_EQ(places[9].kind, PlaceKind::ProtonPrefix);
    // For Proton the label stops at the numbered folder, while the search starts two levels below
    // it, in pfx/drive_c.
    EXPECT_EQ(places[9].folder, steam / "steamapps/compatdata/228980/pfx/drive_c");
}

TEST(GamePlaces, AnEmptyHomeHasNoPlacesAndXdgDataHomeIsFollowed) {
    test::TempDir root;
    // The home folder has not been created at this point, so paths that do not exist must give an
    // empty result and not an error.
    EXPECT_TRUE(WindowsGamePlaces(PlaceEnvironment::ForHome(root / "home")).empty());

    fs::create_directories(root / "data/Steam/steamapps/common");
    fs::create_directories(root / "data/wineprefixes/game/drive_c");
    PlaceEnvironment environment = PlaceEnvironment::ForHome(root / "home");
    // Takes the place of ~/.local/share, so both the Steam folder and the wineprefixes folder are
    // looked for below it.
    environment.dataHome = root / "data";
    EXPECT_EQ(Folders(WindowsGamePlaces(environment)),
              (std::vector<fs::path>{root / "data/wineprefixes/game/drive_c", root / "data/Steam/steamapps/common"}));
}

TEST(SteamLibraryList, ReadsBothFormsAndStopsWhereTheTextGoesWrong) {
    // A path counts when it is the "path" key directly inside a numbered block, or the value of a
    // numbered key, and only within "libraryfolders". Reading stops at the first thing out of
    // place and keeps what it has: a surplus "}" hides the "/b" after it but leaves "/a". Text
    // that ends inside a quoted path still gives that path.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        {"current", LibraryList({"/a", "/mnt/b c"}), {"/a", "/mnt/b c"}},
        {"older", "\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\" \"ContentStatsID\" \"-5\" \"1\" \"/x\" \"2\" \"/y\" }",
         {"/x", "/y"}},
        {"comments, bare words, escapes and conditions",
         "// made by Steam\nlibraryfolders { 0 { path \"/with \\\"quote\\\\\" [$LINUX] } }", {"/with \"quote\\"}},
        {"a path outside a numbered entry", "\"libraryfolders\" { \"path\" \"/no\" \"0\" { \"x\" { \"path\" \"/no\" } } }",
         {}},
        {"another file", "\"config\" { \"0\" { \"path\" \"/no\" } }", {}},
        {"an empty path", "\"libraryfolders\" { \"0\" { \"path\" \"\" } }", {}},
        {"unbalanced: what came before stays", "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } } } \"1\" \"/b\"", {"/a"}},
        {"an open brace without a key", "{ \"libraryfolders\" { \"0\" { \"path\" \"/a\" } } }", {}},
        {"cut short", "\"libraryfolders\" { \"0\" { \"path\" \"/a", {"/a"}},
        {"empty", "", {}},
        {"deep nesting",
         [] {
             std::string deep = "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } ";
             // Opens ten thousand blocks and closes none. A reader that called itself for each
             // block could run out of stack here; the path read before them must still come back.
             for (int i = 0; i < 10000; ++i) deep += "\"k\" { ";
             return deep;
         }(),
         {"/a"}},
    };
    // The case's name is printed on failure, since all cases share this one check.
    for (const auto& c : cases) EXPECT_EQ(SteamLibraryPaths(c.text), c.paths) << c.name;
}

TEST(FindGameInstalls, FindsTheGameAFewLevelsDownInAnyLetterCaseEachOnce) {
    test::TempDir root;
    const fs::path home = root / "home";
    const fs::path drive = home / ".wine/drive_c";
    // The file name matches in any letter case, and the result is the folder that holds it,
    // spelled as on disk.
    Write(drive / "Games/Dravik/DRAVIK.EXE");
    Write(drive / "Games/Dravik/backup/Dravik.exe");                          // inside a find: not searched
    Write(drive / "Program Files (x86)/Maker/Dravik/bin/dravik.exe");         // four levels down
    Write(drive / "a/b/c/d/Dravik/Dravik.exe");                               // five: too deep
    Write(drive / "windows/system32/Dravik.exe");                             // Wine's own folder
    // The whole file name must match, so a name that merely begins with "Dravik.exe" is no find.
    Write(drive / "Games/Other/Dravik.exe.bak");
    fs::create_directories(drive / "Games/Dravik.exe");                       // a folder of that name
    fs::create_directories(home / "elsewhere/Dravik");
    Write(home / "elsewhere/Dravik/Dravik.exe");
    // Through the link the game would lie just two levels down, so the depth limit would not keep
    // it out.
    fs::create_directory_symlink(home / "elsewhere", drive / "users");       // a link is not entered
    const fs::path steam = home / ".local/share/Steam";
    Write(steam / "steamapps/common/Dravik/Dravik.exe");
    Write(steam / "steamapps/common/windows/Dravik.exe");                     // only a prefix's is skipped
    Write(steam / "steamapps/common/Pack/Dravik/Dravik.exe");                 // a game's subfolder
    Write(steam / "steamapps/common/Pack/x/Dravik/Dravik.exe");               // three: too deep in a library
    fs::create_directories(home / ".steam");
    // Gives the same library a second path, which must not double its finds.
    fs::create_directory_symlink(steam, home / ".steam/steam");

    const auto installs = FindGameInstalls(WindowsGamePlaces(PlaceEnvironment::ForHome(home)));
    // Finds come in the order of the places, the Wine prefix before the Steam library, and in name
    // order within each place. With the default limits a prefix is searched four levels down and a
    // library two.
    EXPECT_EQ(installs, (std::vector<fs::path>{drive / "Games/Dravik", drive / "Program Files (x86)/Maker/Dravik/bin",
                                               steam / "steamapps/common/Dravik",
                                               steam / "steamapps/common/Pack/Dravik",
                                               steam / "steamapps/common/windows"}));
}

TEST(FindGameInstalls, TheSameInstallThroughTwoPlacesCountsOnceAndTheFolderBudgetStopsTheSearch) {
    test::TempDir root;
    Write(root / "library/steamapps/common/Dravik/Dravik.exe");
    // The second place starts one folder higher, so it meets the same Dravik folder at level two
    // instead of level one.
    const std::vector<GamePlace> twice = {
        {PlaceKind::SteamLibrary, root / "library/steamapps/common", "a"},
        {PlaceKind::WinePrefix, root / "library/steamapps", "b"},
    };
    EXPECT_EQ(FindGameInstalls(twice), (std::vector<fs::path>{root / "library/steamapps/common/Dravik"}));

    // Listed in name order, the folder "a" and its subfolders spend a budget
    // of three before "z" is reached.
    fs::create_directories(root / "wide/a/1");
    Write(root / "wide/z/Dravik.exe");
    const std::vector<GamePlace> wide = {{PlaceKind::SteamLibrary, root / "wide", "w"}};
    // The search goes into each folder before moving to the next one beside it: wide, a, a/1, z.
    // That is four folders, so a budget of four just reaches the game.
    EXPECT_EQ(FindGameInstalls(wide, {4, 4, 4}), (std::vector<fs::path>{root / "wide/z"}));
    // One less is used up by wide, a and a/1, and the search ends without a find.
    EXPECT_EQ(FindGameInstalls(wide, {4, 4, 3}), std::vector<fs::path>{});
    // The second number is the depth for a Steam library. At zero only "wide" itself is looked at,
    // which has no game directly in it, however large the budget.
    EXPECT_EQ(FindGameInstalls(wide, {4, 0, 100}), std::vector<fs::path>{});
}

TEST(ShortPath, WritesTheHomeFolderAsATilde) {
    EXPECT_EQ(ShortPath("/home/me/.wine", "/home/me"), "~/.wine");
    EXPECT_EQ(ShortPath("/home/me", "/home/me"), "~");
    // The home path must end at a whole folder name: "/home/meant" begins with the text "/home/me"
    // but is another folder.
    EXPECT_EQ(ShortPath("/home/meant/x", "/home/me"), "/home/meant/x");
    EXPECT_EQ(ShortPath("/mnt/games", "/home/me"), "/mnt/games");
    // An empty home shortens nothing; taken as a plain prefix it would match every path.
    EXPECT_EQ(ShortPath("/mnt/games", ""), "/mnt/games");
}

}  // namespace
}  // namespace orbx
