#pragma once
// Writers for the files a map package holds: compiled maps (IBSP), map
// sources, Targa images and wave sounds. The demo workspace, the tests'
// fixtures and the benchmarks are all made with them, so every byte that
// matters is visible in code.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orbx::mapgen {

struct Entity {
    std::vector<std::pair<std::string, std::string>> keys;  // written as "key" "value"
};

// A compiled map. Lumps other than the entity text (0) and the texture
// information (5) are filled with `fillerBytes` spread over the other lumps,
// so a map can be given a realistic size.
struct CompiledMap {
    std::int32_t version = 38;
    std::vector<std::string> textureNames;   // one 76-byte record each
    std::string entityText;                   // raw bytes of lump 0
    std::size_t fillerBytes = 0;
    std::string trailingData;                 // bytes after the last lump

    std::string bytes() const;
};

// The entity text of a list of entities, in the usual "{ ... }" form.
std::string EntityText(const std::vector<Entity>& entities);

// A map source: the entities, the first of which (worldspawn) holds one
// brush per texture with six faces.
std::string MapSourceText(const std::vector<Entity>& entities, const std::vector<std::string>& brushTextures);

enum class TgaKind { TrueColour, RunLength, ColourMapped, Grey };

// A small Targa image with a pattern in the given colours.
std::string TgaImage(int width, int height, std::uint32_t colourA, std::uint32_t colourB,
                     TgaKind kind = TgaKind::TrueColour);

// An 8-bit PCX (palette at the end) or a 24-bit PCX (three planes).
std::string PcxImage(int width, int height, int bitsPerPixel, std::uint32_t colourA, std::uint32_t colourB);

// A short mono 8-bit wave sound: a tone of the given pitch.
std::string WaveSound(double seconds, double pitch);

// Writes bytes to path, creating its folders. Throws std::runtime_error on failure.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The demo workspace: a working folder with orbx.ini and the stock lists, a
// demo install "Dravik" with stock and custom resources, compiled maps and
// map sources, and an output folder. Returns the working folder.
std::filesystem::path MakeDemoWorkspace(const std::filesystem::path& root, bool stockInArchives = false);

// A game archive in the PACK format holding the given files, in order:
// name (below the game's main folder, "/" between folders) and contents.
struct PakFile {
    std::string name;
    std::string bytes;
};
std::string PakArchive(const std::vector<PakFile>& files);

}  // namespace orbx::mapgen
