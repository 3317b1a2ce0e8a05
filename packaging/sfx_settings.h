#pragma once
// Turning the [SFX] section of the working folder's "orbx.ini" into the zip
// component's self-extracting parameters, right before each conversion.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "packaging/zip_jobs.h"

namespace orbx {

// "Unable to load the icon file %s": the chosen icon cannot be read or is no
// icon file. No conversion may follow.
class IconLoadError : public std::runtime_error {
public:
    explicit IconLoadError(const std::filesystem::path& path);
};

// The bytes of an icon file: an icon directory (0, type 1, at least one
// image) whose images all lie inside the file. Nothing otherwise.
std::optional<std::string> LoadIconFile(const std::filesystem::path& path);

// The most bytes that each text of the self-extracting header holds.
inline constexpr std::size_t kMaxSfxTextBytes = 255;

// The message as the header holds it: nothing for "<none>"; otherwise the
// text, with the byte 1 in front for the kind "Information" and the byte 2
// for "Confirmation".
std::string SfxMessageText(const std::string& message, const std::string& messageType);

// The command line as the header holds it: nothing for "<none>".
std::string SfxCommandLineText(const std::string& commandLine);

// Reads the settings file afresh and sets caption, message (with its
// leading 1 or 2 for the OK/Cancel and Yes/No kinds), command line,
// overwrite mode (an unknown value leaves it) and icon ("sfx": the stub's
// own; "orbx": orbx.ico in the working folder; else the path given).
// Throws IconLoadError, after setting everything else, when the icon cannot
// be loaded.
void ApplySfxSettings(SfxParameters& sfx, const std::filesystem::path& workingFolder);

}  // namespace orbx
