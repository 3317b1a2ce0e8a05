/*
 * Decides from the caller's permission and the settings file whether a deflate cache is used, and
 * opens it. The constructor goes through the reasons against it in turn, recording in state_ the
 * one that applies and leaving cache_ empty. A bad size is only reported and does not turn the
 * cache off.
 */
#include "packaging/packing_cache.h"

#include <charconv>
#include <cstdio>

#include "common/settings.h"
#include "common/text.h"

namespace orbx {

namespace fs = std::filesystem;

DeflateCacheSetting ReadDeflateCacheSetting(const fs::path& workingFolder) {
    const SettingsFile settings = SettingsFile::InFolder(workingFolder);
    DeflateCacheSetting setting;
    const std::string use = ToLowerAscii(settings.read(kCacheSection, kUseCacheKey, "1"));
    // Any value but these four, in any letter case, leaves the cache on, as does a missing key.
    setting.enabled = !(use == "0" || use == "no" || use == "off" || use == "false");

    // No value holds a line break, so this fallback tells a missing key.
    const std::string size = settings.read(kCacheSection, kCacheSizeKey, "\n");
    if (size == "\n") return setting;
    std::uint64_t mebibytes = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), mebibytes);
    // The number must fill the value: "64 MB" stops at the space and is refused, as are "0" and
    // "-5".
    const bool whole = error == std::errc() && end == size.data() + size.size() && mebibytes > 0;
    // Up to a tebibyte, so the bytes cannot overflow.
    if (whole && mebibytes <= kLargestCacheSizeMB) {
        // MiB to bytes: 64 becomes 67108864.
        setting.sizeLimit = mebibytes << 20;
        return setting;
    }
    // The value may be anything, a line break or a control character too:
    // it is shown as a C string would write it.
    std::string shown;
    // Unsigned, so a byte from 0x80 up is not negative and prints as two hex digits. The backslash
    // is escaped too, as \x5C, which keeps it apart from an escape; a tab shows as \x09.
    for (const unsigned char c : size) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    const std::string what = whole ? "more than " + std::to_string(kLargestCacheSizeMB) + " MiB"
                                   : "not a positive whole number of MiB";
    setting.sizeNotice = std::string(kCacheSizeKey) + "=" + shown + " in the [" + kCacheSection + "] section of " +
                         kSettingsFileName + " is " + what + "; the deflate cache holds at most " +
                         std::to_string(kDefaultDeflateCacheLimit >> 20) + " MiB";
    return setting;
}

PackingCache::PackingCache(const fs::path& workingFolder, bool allowed, DeflateCache::Notice notice, Finish finish)
    : finish_(finish) {
    if (!allowed) {
        state_ = State::OffByCaller;
        return;
    }
    const DeflateCacheSetting setting = ReadDeflateCacheSetting(workingFolder);
    if (!setting.enabled) {
        state_ = State::OffBySetting;
        return;
    }
    // A copy for the messages given here; the caller's own notice, even an empty one, moves on to
    // the cache below.
    const DeflateCache::Notice tell = notice ? notice : NoticeOnStandardError;
    if (!setting.sizeNotice.empty()) tell(setting.sizeNotice);
    std::string whyNone;
    const auto folder = DefaultDeflateCacheFolder(&whyNone);
    if (!folder) {
        state_ = State::NoFolder;
        tell("no folder for the deflate cache (" + whyNone + "); files are deflated as usual");
        return;
    }
    cache_ = std::make_unique<DeflateCache>(*folder, setting.sizeLimit, std::move(notice));
}

PackingCache::~PackingCache() {
    // Otherwise cache_ is destroyed in place, as a member, before the destructor returns.
    if (finish_ == Finish::InBackground) FinishInBackground(std::move(cache_));
}

}  // namespace orbx
