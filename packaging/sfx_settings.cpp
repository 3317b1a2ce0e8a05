/*
 * Translates the words of the settings file into header values and a loaded icon for one
 * conversion. ApplySfxSettings sends message and command line through the two text helpers, which
 * check no lengths; SfxWriter::run enforces the limit later. The icon comes last because loading
 * it can throw.
 */
#include "packaging/sfx_settings.h"

#include "common/settings.h"
#include "common/byte_reader.h"
#include "common/named_files.h"
#include "packaging/sfx_keys.h"

namespace orbx {

namespace fs = std::filesystem;
namespace keys = sfx_keys;

IconLoadError::IconLoadError(const fs::path& path)
    : std::runtime_error("Unable to load the icon file " + path.string()) {}

std::optional<std::string> LoadIconFile(const fs::path& path) {
    auto bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    ByteReader in(bytes->data(), bytes->size());
    const std::uint16_t reserved = in.u16();
    const std::uint16_t type = in.u16();
    const std::uint16_t count = in.u16();
    // One test covers all three reads, so a file too short for this 6-byte directory is refused
    // here too.
    if (!in.ok() || reserved != 0 || type != 1 || count == 0) return std::nullopt;
    for (unsigned i = 0; i < count; ++i) {
        in.skip(8);  // width, height, colours, reserved, planes, bits
        const std::uint64_t size = in.u32();
        const std::uint64_t offset = in.u32();
        // Both values are held in 64 bits, so a sum past 4 GiB cannot wrap and pass. The exact
        // file size is tested later, in SfxWriter::putIcon.
        if (!in.ok() || size == 0 || offset + size > bytes->size()) return std::nullopt;
    }
    return bytes;
}

std::string SfxMessageText(const std::string& message, const std::string& messageType) {
    if (message == keys::kNone) return {};
    // The leading byte counts towards the 255-byte limit, leaving 254 for the text. "Hi" as
    // "Confirmation" becomes three bytes: 2, 'H', 'i'.
    if (messageType == keys::kOkCancel) return '\x01' + message;
    if (messageType == keys::kYesNo) return '\x02' + message;
    return message;
}

std::string SfxCommandLineText(const std::string& commandLine) {
    return commandLine == keys::kNone ? std::string() : commandLine;
}

void ApplySfxSettings(SfxParameters& sfx, const fs::path& workingFolder) {
    const SettingsFile settings = SettingsFile::InFolder(workingFolder);
    auto read = [&](std::string_view key, std::string_view fallback) {
        return settings.read(keys::kSection, key, fallback);
    };

    sfx.caption = read(keys::kCaption, keys::kDefaultCaption);

    sfx.message = SfxMessageText(read(keys::kMessage, keys::kDefaultMessage),
                                      read(keys::kMessageType, keys::kDefaultMessageType));
    sfx.commandLine = SfxCommandLineText(read(keys::kCommandLine, keys::kDefaultCommandLine));

    const std::string mode = read(keys::kOverwriteMode, keys::kDefaultOverwriteMode);
    if (mode == keys::kConfirm) sfx.overwriteMode = SfxOverwriteMode::Confirm;
    if (mode == keys::kAlways) sfx.overwriteMode = SfxOverwriteMode::Always;
    if (mode == keys::kNever) sfx.overwriteMode = SfxOverwriteMode::Never;

    const std::string icon = read(keys::kIcon, keys::kConversionDefaultIcon);
    if (icon == keys::kIconStub) {
        // Drops any icon already held in these parameters, since putIcon runs whenever one is set.
        sfx.icon.reset();
        return;
    }
    // Only the exact word "orbx" is looked up in the working folder; a relative path is not joined
    // to it.
    const fs::path iconPath =
        icon == keys::kIconOrbx ? ResolveUnder(workingFolder, "orbx.ico", false) : fs::path(icon);
    auto loaded = LoadIconFile(iconPath);
    if (!loaded) throw IconLoadError(iconPath);
    sfx.icon = std::move(*loaded);
}

}  // namespace orbx
