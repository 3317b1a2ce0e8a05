#pragma once
// The two map readers. Both replace the contents of `resources` with the sky,
// sounds and textures of one map, and report failures through `messages`
// ("Invalid BSP file.", "File I/O error.") without stopping the caller.

#include <filesystem>
#include <span>
#include <string_view>

#include "common/messages.h"
#include "analysis/name_list.h"

namespace orbx {

inline constexpr const char* kInvalidBspMessage = "Invalid BSP file.";
inline constexpr const char* kFileIoErrorMessage = "File I/O error.";

void ReadCompiledMap(const std::filesystem::path& path, MapResourceSet& resources, MessageSink& messages);
void ReadMapSource(const std::filesystem::path& path, MapResourceSet& resources, MessageSink& messages);

// The line rules the readers share: a sky line sets the sky while it is still
// empty; a noise line adds a sound. Exposed for the fuzzers and tests.
// lineNumber is where the line stands, for resources.places.
void ExamineKeyLine(std::string_view line, MapResourceSet& resources, std::size_t lineNumber = 0);
// Examines every line of text that holds a key, in order.
void ExamineKeyLines(std::string_view text, MapResourceSet& resources);

// Parses a compiled map held in memory (the fuzzers and tests use this; the
// file reader reads only the byte ranges it needs). Returns false for a bad
// magic or a lump outside the bytes, after keeping what it could read.
enum class CompiledMapStatus { Ok, InvalidMagic, IoError };
CompiledMapStatus ParseCompiledMap(std::span<const std::byte> file, MapResourceSet& resources);

// Examines the lines of a map source held in memory.
void ParseMapSource(std::string_view text, MapResourceSet& resources);

}  // namespace orbx
