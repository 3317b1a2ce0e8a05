#include "app/game_places.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "common/named_files.h"
#include "common/text.h"
#include "platform/game_folders.h"
#include "platform/path_bytes.h"
#include "platform/system_places.h"
#include "platform/user_folders.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

// Steam's library list is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxLibraryListBytes = 1 << 20;
// Sections nest three deep in a library list.
constexpr std::size_t kMaxSectionDepth = 16;

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// One key for every way to the same folder (~/.steam/steam is a link to
// ~/.local/share/Steam).
std::string Identity(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec) real = folder.lexically_normal();
    // Windows names one folder in any letter case, and Steam does so: the
    // registry holds "c:/program files (x86)/steam", its library list
    // "C:\\Program Files (x86)\\Steam".
    return SameNameKey(real.make_preferred());
}

// The names of folder's subfolders in byte order; links count when they
// lead to a folder.
std::vector<std::string> SubfolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) names.push_back(FileNameBytes(it->path()));
    }
    // The file system may list names in any order; sorting keeps the order of places the same from
    // run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// Collects places that exist, each folder once. The first Add for a folder wins, so the order of
// the calls decides which kind and label a doubly reachable folder gets.
class PlaceList {
public:
    explicit PlaceList(fs::path home) : home_(std::move(home)) {}

    // folder is what gets searched, while shown goes into the label: on Linux the prefix ~/.wine
    // is searched at ~/.wine/drive_c but appears as "Wine: ~/.wine". The folder test comes first,
    // so a missing folder leaves no key in seen_.
    void Add(PlaceKind kind, const fs::path& folder, const char* what, const fs::path& shown) {
        if (!IsFolder(folder) || !seen_.insert(Identity(folder)).second) return;
        places_.push_back({kind, folder, std::string(what) + ": " + ShortPath(shown, home_)});
    }

    void AddWinePrefix(const fs::path& prefix) { Add(PlaceKind::WinePrefix, prefix / "drive_c", "Wine", prefix); }

    // Each subfolder of a prefix manager's folder that is a prefix.
    void AddWinePrefixesIn(const fs::path& folder) {
        for (const std::string& name : SubfolderNames(folder))
            if (IsFolder(folder / name / "drive_c")) AddWinePrefix(folder / name);
    }

    // Moves the list out, so call it once, after the last Add.
    std::vector<GamePlace> Take() { return std::move(places_); }

private:
    fs::path home_;
    std::set<std::string> seen_;
    std::vector<GamePlace> places_;
};

// A library list's text, unless it is missing or too large to be one.
std::optional<std::string> ReadLibraryList(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    // The size is tested before reading, so an oversized file is not loaded into memory.
    if (ec || size > kMaxLibraryListBytes) return std::nullopt;
    return ReadWholeFile(file);
}

// Every Steam library, each once: each Steam installation's own folder and
// the libraries its list names.
std::vector<fs::path> SteamLibraries(const PlaceEnvironment& environment) {
    const fs::path& home = environment.home;
    const std::vector<fs::path> installations =
        !WindowsProgramsRunUnderWine() ? environment.steamInstallations
                                       : std::vector<fs::path>{
                                             environment.dataHome / "Steam",
                                             home / ".local/share/Steam",
                                             home / ".steam/steam",
                                             home / ".steam/root",
                                             home / ".steam/debian-installation",
                                             home / ".var/app/com.valvesoftware.Steam/.local/share/Steam",  // Flatpak
                                             home / ".var/app/com.valvesoftware.Steam/data/Steam",
                                             home / "snap/steam/common/.local/share/Steam",
                                         };
    std::vector<fs::path> libraries;
    std::set<std::string> seen;
    const auto add = [&](const fs::path& library) {
        if (IsFolder(library / "steamapps") && seen.insert(Identity(library)).second) libraries.push_back(library);
    };
    for (const fs::path& steam : installations) {
        if (!IsFolder(steam)) continue;
        add(steam);
        for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            const auto text = ReadLibraryList(steam / list);
            if (!text) continue;
            for (const std::string& path : SteamLibraryPaths(*text))
                if (PathFromBytes(path).is_absolute()) add(PathFromBytes(path).lexically_normal());
        }
    }
    return libraries;
}

// ---- Steam's KeyValues text: quoted or bare strings, braces, // comments.

struct VdfToken {
    // End is the default kind, which lets Next return an empty token at the end of the text.
    enum Kind { String, Open, Close, End } kind = End;
    std::string text;
};

// Hands out one token per call, moving at_ forward only. It holds a view, so the text must outlive
// the reader.
class VdfReader {
public:
    explicit VdfReader(std::string_view text) : text_(text) {}

    VdfToken Next() {
        for (;;) {
            while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) <= ' ') ++at_;
            // The test is >= because an unclosed quote leaves at_ one past the size, where substr
            // below would throw.
            if (at_ >= text_.size()) return {};
            if (text_.substr(at_, 2) == "//") {
                // Without a newline find gives npos, which is cut to the text's size and so ends
                // the text. Otherwise at_ rests on the newline, which the blank-skipping loop
                // passes over.
                at_ = std::min(text_.find('\n', at_), text_.size());
                continue;
            }
            const char c = text_[at_];
            if (c == '[') {  // a platform condition after a value: not needed here
                // A missing "]" must not reach the + 1 as npos, which would wrap to 0 and read the
                // text again from the start; the limit of size - 1 makes it end at the size.
                at_ = std::min(text_.find(']', at_), text_.size() - 1) + 1;
                continue;
            }
            if (c == '{' || c == '}') {
                ++at_;
                return {c == '{' ? VdfToken::Open : VdfToken::Close, {}};
            }
            // Here c is above a blank and not a brace, so either call consumes at least one
            // character and repeated calls reach the end.
            return {VdfToken::String, c == '"' ? Quoted() : Bare()};
        }
    }

private:
    std::string Quoted() {
        std::string out;
        for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
            char c = text_[at_];
            // A backslash gives the next character literally apart from n and t, so D:\\Games in
            // the file becomes D:\Games, and an escaped quote does not end the string. A lone
            // backslash at the very end is kept.
            if (c == '\\' && at_ + 1 < text_.size()) {
                c = text_[++at_];
                if (c == 'n') c = '\n';
                if (c == 't') c = '\t';
            }
            out += c;
        }
        ++at_;  // the closing quote, or past the end of an unclosed string
        return out;
    }

    // Stops in front of a quote or brace without consuming it, so the next call sees it as its own
    // token.
    std::string Bare() {
        const std::size_t from = at_;
        while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) > ' ' && text_[at_] != '"' &&
               text_[at_] != '{' && text_[at_] != '}')
            ++at_;
        return std::string(text_.substr(from, at_ - from));
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool AllDigits(std::string_view s) {
    // all_of is true for an empty range, so the explicit test keeps an empty key from counting as
    // a number.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- The search

// Takes one folder from the budget that the searches of all places share;
// false once it is spent.
bool SpendOne(std::atomic<std::size_t>& budget) {
    std::size_t left = budget.load();
    do {
        if (left == 0) return false;
    } while (!budget.compare_exchange_weak(left, left - 1));
    return true;
}

// The search of one place. Places are searched side by side, so a cold
// disk serves several folder reads at once; the folder budget is shared.
class InstallSearch {
public:
    InstallSearch(const InstallSearchLimits& limits, std::atomic<std::size_t>& budget)
        : limits_(limits), budget_(budget) {}

    // False once the folder budget is spent.
    bool SearchPlace(const GamePlace& place) {
        const bool library = place.kind == PlaceKind::SteamLibrary;
        const ProgramSearch search{
            .program = kGameProgram,
            .maxDepth = library ? limits_.libraryDepth : limits_.prefixDepth,
            .skipSystemFolder = place.kind == PlaceKind::WinePrefix || place.kind == PlaceKind::ProtonPrefix,
            .spend = [this] { return SpendOne(budget_); },
        };
        return FindProgramBelow(place.folder, search, found_);
    }

    std::vector<fs::path> Take() { return std::move(found_); }

private:
    InstallSearchLimits limits_;
    std::atomic<std::size_t>& budget_;
    std::vector<fs::path> found_;
};

// How many places are searched at once.
constexpr std::size_t kSearchThreads = 4;

}  // namespace

PlaceEnvironment PlaceEnvironment::ForHome(const fs::path& home) {
    PlaceEnvironment environment;
    environment.home = home;
    environment.dataHome = home / ".local/share";
    return environment;
}

PlaceEnvironment PlaceEnvironment::FromProcess() {
    PlaceEnvironment environment = ForHome(UserHomeFolder());
    environment.dataHome = UserDataFolder();
    if (const auto prefix = EnvironmentValue("WINEPREFIX")) environment.winePrefix = PathFromBytes(*prefix);
    MachineProgramFolders machine = ProgramFoldersOfThisMachine();
    environment.steamInstallations = std::move(machine.steamInstallations);
    environment.programFolders = std::move(machine.programFolders);
    environment.driveRoots = std::move(machine.driveRoots);
    return environment;
}

std::string ShortPath(const fs::path& path, const fs::path& home) {
    // Windows users know their folders by their full names.
    if (!WindowsProgramsRunUnderWine()) return BytesOfPath(path.lexically_normal().make_preferred());
    const fs::path relative = path.lexically_relative(home);
    if (home.empty() || relative.empty() || *relative.begin() == "..") return BytesOfPath(path);
    if (relative == ".") return "~";
    return "~/" + BytesOfPath(relative);
}

namespace {

// The Wine prefixes, then Steam's libraries and their Proton prefixes.
std::vector<GamePlace> PlacesUnderWine(const PlaceEnvironment& environment) {
    const fs::path& home = environment.home;
    PlaceList places(home);
    if (!environment.winePrefix.empty()) places.AddWinePrefix(environment.winePrefix);
    places.AddWinePrefix(home / ".wine");
    // The prefix managers keep one prefix per subfolder.
    for (const fs::path& managed : {
             environment.dataHome / "wineprefixes",                             // winetricks
             environment.dataHome / "bottles/bottles",                          // Bottles
             home / ".var/app/com.usebottles.bottles/data/bottles/bottles",     // Bottles from Flatpak
             home / ".PlayOnLinux/wineprefix",                                  // PlayOnLinux
             home / ".cxoffice",                                                // CrossOver
             home / "Games",                                                    // Lutris
             home / "Games/Heroic/Prefixes",                                    // Heroic
             home / "Games/Heroic/Prefixes/default",
         })
        places.AddWinePrefixesIn(managed);

    const std::vector<fs::path> libraries = SteamLibraries(environment);
    for (const fs::path& library : libraries)
        places.Add(PlaceKind::SteamLibrary, library / "steamapps/common", "Steam library", library);
    for (const fs::path& library : libraries) {
        const fs::path compatdata = library / "steamapps/compatdata";
        for (const std::string& game : SubfolderNames(compatdata))
            places.Add(PlaceKind::ProtonPrefix, compatdata / game / "pfx/drive_c", "Proton", compatdata / game);
    }
    return places.Take();
}

// Steam's libraries, the program folders and the drives' Games folders.
std::vector<GamePlace> PlacesOnWindows(const PlaceEnvironment& environment) {
    PlaceList places(environment.home);
    for (const fs::path& library : SteamLibraries(environment))
        places.Add(PlaceKind::SteamLibrary, library / "steamapps" / "common", "Steam library", library);
    for (const fs::path& folder : environment.programFolders)
        places.Add(PlaceKind::ProgramFolder, folder, "Programs", folder);
    for (const fs::path& root : environment.driveRoots) places.Add(PlaceKind::ProgramFolder, root / "Games", "Games", root / "Games");
    return places.Take();
}

}  // namespace

std::vector<GamePlace> WindowsGamePlaces(const PlaceEnvironment& environment) {
    return WindowsProgramsRunUnderWine() ? PlacesUnderWine(environment) : PlacesOnWindows(environment);
}

// key holds a string still waiting for its partner: a brace turns it into a section name, a second
// string makes it a finished pair. Malformed text ends the parse, and the paths read up to there
// are returned.
std::vector<std::string> SteamLibraryPaths(std::string_view vdf) {
    std::vector<std::string> paths;
    std::vector<std::string> sections;
    std::optional<std::string> key;
    VdfReader reader(vdf);
    for (;;) {
        VdfToken token = reader.Next();
        switch (token.kind) {
        case VdfToken::End:
            return paths;
        case VdfToken::Open:
            if (!key || sections.size() >= kMaxSectionDepth) return paths;
            sections.push_back(std::move(*key));
            key.reset();
            break;
        case VdfToken::Close:
            // A brace that closes nothing, or comes while a key still lacks its value, means the
            // structure is broken.
            if (key || sections.empty()) return paths;
            sections.pop_back();
            break;
        case VdfToken::String:
            if (!key) {
                key = std::move(token.text);
                break;
            }
            if (!sections.empty() && EqualsIgnoreCase(sections[0], "libraryfolders")) {
                // "libraryfolders" { "1" { "path" "/x" } }, or the older
                // "LibraryFolders" { "1" "/x" }.
                const bool current = sections.size() == 2 && AllDigits(sections[1]) && EqualsIgnoreCase(*key, "path");
                // Requiring exactly one open section keeps numeric keys deeper down, whose values
                // are not library folders, from being read as paths.
                const bool older = sections.size() == 1 && AllDigits(*key);
                if ((current || older) && !token.text.empty()) paths.push_back(std::move(token.text));
            }
            key.reset();
            break;
        }
    }
}

std::vector<fs::path> FindGameInstalls(const std::vector<GamePlace>& places, const InstallSearchLimits& limits) {
    std::atomic<std::size_t> budget(limits.folders);
    std::atomic<std::size_t> next(0);
    // Sized before the threads start and not resized while they run; each index goes to one
    // thread, so the slots need no lock.
    std::vector<std::vector<fs::path>> foundIn(places.size());
    const auto work = [&] {
        for (std::size_t i; (i = next++) < places.size();) {
            InstallSearch search(limits, budget);
            // The result can be ignored: once the budget is spent, searches of the remaining
            // places stop at their first folder, and Take still returns what was found before.
            search.SearchPlace(places[i]);
            foundIn[i] = search.Take();
        }
    };
    std::vector<std::thread> helpers;
    // Counting from 1 leaves a share for the calling thread: six places start three helpers, two
    // start one, and one or none starts no thread.
    for (std::size_t t = 1; t < std::min(places.size(), kSearchThreads); ++t) helpers.emplace_back(work);
    work();
    // The helpers use this function's locals by reference, so they must finish before foundIn is
    // read or the function returns.
    for (std::thread& helper : helpers) helper.join();

    // In the order of the places; an install reached from two places once.
    std::vector<fs::path> installs;
    std::set<std::string> seen;
    for (auto& found : foundIn)
        for (fs::path& install : found)
            if (seen.insert(Identity(install)).second) installs.push_back(std::move(install));
    return installs;
}

}  // namespace orbx
