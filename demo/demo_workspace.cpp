#include <fstream>

#include "analysis/stock_lists.h"
#include "demo/mapgen.h"

namespace orbx::mapgen {

namespace {

namespace fs = std::filesystem;

// Put straight after the sky name with no separator, so "unit1_" gives unit1_bk.tga and "canyon"
// gives canyonbk.tga.
const char* const kFaces[] = {"bk", "dn", "ft", "lf", "rt", "up"};

// Where an install's files go: loose below its main folder, or, for the
// stock content of an install shaped like the game's own, into archives.
struct InstallFiles {
    fs::path install;
    std::vector<PakFile>* archive = nullptr;

    void write(const std::string& belowMain, const std::string& bytes) const {
        if (archive)
            archive->push_back({belowMain, bytes});
        else
            WriteFile(install / "main" / belowMain, bytes);
    }
};

void WriteSky(const InstallFiles& to, const std::string& name, std::uint32_t top, std::uint32_t bottom) {
    for (const char* face : kFaces) to.write("env/" + name + face + ".tga", TgaImage(32, 32, top, bottom));
}

void WriteTexture(const InstallFiles& to, const std::string& name, std::uint32_t a, std::uint32_t b,
                  TgaKind kind = TgaKind::TrueColour) {
    to.write("textures/" + name + ".tga", TgaImage(64, 64, a, b, kind));
}

void WriteSound(const InstallFiles& to, const std::string& name, double pitch) {
    to.write("sound/" + name, WaveSound(0.4, pitch));
}

// Has to come first in an entity list, because MapSourceText puts the brushes into entity 0.
Entity Worldspawn(const std::string& sky, const std::string& message) {
    return {{{"classname", "worldspawn"}, {"message", message}, {"sky", sky}}};
}

// The noise goes out as given; the maps below name sounds both with and without .wav, though the
// files all have it.
Entity Speaker(const std::string& noise, int x) {
    return {{{"classname", "target_speaker"}, {"origin", std::to_string(x) + " 0 64"}, {"noise", noise}}};
}

Entity PlayerStart(int x) {
    return {{{"classname", "info_player_deathmatch"}, {"origin", std::to_string(x) + " 32 24"}}};
}

// Two textures become six names here, and so six 76-byte records in the texture lump.
CompiledMap Compiled(const std::vector<Entity>& entities, const std::vector<std::string>& textures) {
    CompiledMap map;
    map.entityText = EntityText(entities);
    // Several faces share a texture, as in real maps.
    for (int repeat = 0; repeat < 3; ++repeat)
        map.textureNames.insert(map.textureNames.end(), textures.begin(), textures.end());
    // Spread over the 17 other lumps this gives 1445 bytes each, and the remaining 11 are dropped.
    map.fillerBytes = 24 * 1024;
    return map;
}

// The stock content: loose, or in two game archives as the game ships it
// (skies and textures in pak0.pak, sounds and the number textures in
// pak1.pak, the way a later release adds an archive).
void WriteCleanInstall(const fs::path& install, bool inArchives) {
    WriteFile(install / "Dravik.exe", "");
    std::vector<PakFile> pak0, pak1;
    const InstallFiles first{install, inArchives ? &pak0 : nullptr};
    const InstallFiles second{install, inArchives ? &pak1 : nullptr};
    WriteSky(first, "unit1_", 0x3050A0, 0x8090C0);
    WriteSky(first, "space1", 0x000010, 0x202040);
    WriteTexture(first, "e1u1/floor1_1", 0x606060, 0x505050);
    WriteTexture(first, "e1u1/wall1_1", 0x806040, 0x604830);
    WriteTexture(first, "e1u1/metal2_2", 0x7080A0, 0x405060);
    WriteTexture(first, "e1u1/sky1", 0x4060C0, 0x80A0E0);
    for (int digit = 0; digit <= 9; ++digit)
        WriteTexture(second, "test/num_" + std::to_string(digit), 0xFFFFFF, 0x000000);
    WriteSound(second, "world/amb1.wav", 220);
    WriteSound(second, "world/wind2.wav", 180);
    WriteSound(second, "doors/dr1_strt.wav", 330);
    if (inArchives) {
        WriteFile(install / "main/pak0.pak", PakArchive(pak0));
        WriteFile(install / "main/pak1.pak", PakArchive(pak1));
    }
    const std::vector<Entity> base = {Worldspawn("unit1_", "Outer Base"), PlayerStart(0), Speaker("world/amb1", 64)};
    WriteFile(install / "main/maps/base1.bsp", Compiled(base, {"e1u1/floor1_1", "e1u1/wall1_1"}).bytes());
}

void WriteCustomMaps(const fs::path& install) {
    const fs::path maps = install / "main/maps";
    const InstallFiles loose{install};

    // A canyon at dusk: its own sky, rock textures and a wind sound.
    const std::vector<Entity> canyon = {Worldspawn("canyon", "Dusk Canyon"), PlayerStart(0), PlayerStart(128),
                                        Speaker("canyon/wind", 256), Speaker("world/amb1.wav", 512)};
    const std::vector<std::string> canyonTextures = {"canyon/rock1", "canyon/sand1", "canyon/cliff", "e1u1/floor1_1",
                                                     "e1u1/sky1"};
    WriteFile(maps / "dm_canyon.bsp", Compiled(canyon, canyonTextures).bytes());
    WriteFile(maps / "dm_canyon.map", MapSourceText(canyon, canyonTextures));
    WriteSky(loose, "canyon", 0xE07030, 0x502010);
    WriteTexture(loose, "canyon/rock1", 0xA05030, 0x803820);
    WriteTexture(loose, "canyon/sand1", 0xE0C080, 0xC0A060, TgaKind::RunLength);
    WriteTexture(loose, "canyon/cliff", 0x705040, 0x503020);
    WriteSound(loose, "canyon/wind.wav", 140);
    WriteFile(maps / "dm_canyon_readme.txt", "Dusk Canyon\r\nA deathmatch map for two to eight players.\r\n");
    WriteFile(install / "main/pics/dm_canyon.pcx", PcxImage(64, 48, 8, 0xE07030, 0x301008));

    // Ruins under the stock sky, with moss and a dripping sound.
    const std::vector<Entity> ruins = {Worldspawn("unit1_", "Mossy Ruins"), PlayerStart(0),
                                       Speaker("ruins/drip", 64), Speaker("doors/dr1_strt", 96)};
    const std::vector<std::string> ruinsTextures = {"ruins/brick1", "ruins/moss", "e1u1/wall1_1"};
    WriteFile(maps / "ctf_ruins.bsp", Compiled(ruins, ruinsTextures).bytes());
    WriteTexture(loose, "ruins/brick1", 0x8A5A44, 0x6A3A24);
    WriteTexture(loose, "ruins/moss", 0x3A6A2A, 0x2A4A1A, TgaKind::ColourMapped);
    WriteSound(loose, "ruins/drip.wav", 660);
    WriteFile(maps / "ctf_ruins_readme.txt", "Mossy Ruins\r\nCapture the flag among old walls.\r\n");
    WriteFile(install / "main/pics/ctf_ruins.pcx", PcxImage(64, 48, 24, 0x3A6A2A, 0x8A5A44));

    // A clock room as a source and its compiled map, under a stock sky and
    // with a stock number texture. Like the others it has every file its
    // package lists (the include list's readme and picture too), so the
    // demo's first Make Zip packs them all.
    const std::vector<Entity> clock = {Worldspawn("space1", "Clock Room"), PlayerStart(0), Speaker("q_clock/tick", 32)};
    const std::vector<std::string> clockTextures = {"test/num_0", "q_clock/face", "q_clock/hands"};
    WriteFile(maps / "q_clock.map", MapSourceText(clock, clockTextures));
    WriteFile(maps / "q_clock.bsp", Compiled(clock, clockTextures).bytes());  // what the source compiles to
    WriteTexture(loose, "q_clock/face", 0xF0F0E0, 0x202020, TgaKind::Grey);
    WriteTexture(loose, "q_clock/hands", 0x202020, 0xC0A040);
    // A source that names a number texture brings the signs of the set
    // too; the stock install has only the digits, so the clock has its own.
    for (const char* sign : {"colon", "minus", "space"})
        WriteTexture(loose, std::string("test/num_") + sign, 0xFFFFFF, 0x000000);
    WriteSound(loose, "q_clock/tick.wav", 880);
    WriteFile(maps / "q_clock_readme.txt", "Clock Room\r\nA small room for testing, ticking away.\r\n");
    WriteFile(install / "main/pics/q_clock.pcx", PcxImage(64, 48, 8, 0xF0F0E0, 0x202020));
}

}  // namespace

fs::path MakeDemoWorkspace(const fs::path& root, bool stockInArchives) {
    const fs::path work = fs::absolute(root);
    const fs::path install = work / "Dravik";
    const fs::path output = work / "output";

    WriteCleanInstall(install, stockInArchives);
    if (!WriteStockLists(work, CollectStockFromInstall(install)))
        throw std::runtime_error("cannot write the stock lists into " + work.string());
    WriteCustomMaps(install);
    fs::create_directories(output);

    WriteFile(work / "orbx.ini", "[Path]\nDravikInstallDir=" + install.string() + "\nDefaultOutputDir=" +
                                     output.string() + "\nDefaultMapDir=" + (install / "main/maps").string() + "\n");
    WriteFile(work / "demo.dml", "dm_canyon.bsp\r\nctf_ruins.bsp\r\nq_clock.map\r\n");
    WriteFile(work / "demo.dil", "/main/maps/<MAP>_readme.txt\r\n/main/pics/<MAP>.pcx\r\n");
    return work;
}

}  // namespace orbx::mapgen
