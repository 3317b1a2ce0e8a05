#include "packaging/packing_cache.h"

#include <charconv>

#include "common/settings.h"
#include "common/text.h"

namespace orbx {

namespace fs = std::filesystem;

DeflateCacheSetting ReadDeflateCacheSetting(const fs::path& workingFolder) {
    const SettingsFile settings = SettingsFile::InFolder(workingFolder);
    DeflateCacheSetting setting;
    const std::string use = ToLowerAscii(settings.read(kCacheSection, kUseCacheKey, "1"));
    setting.enabled = !(use == "0" || use == "no" || use == "off" || use == "false");

    const std::string size = settings.read(kCacheSection, kCacheSizeKey, "");
    std::uint64_t mebibytes = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), mebibytes);
    // Up to a tebibyte, so the bytes cannot overflow.
    if (error == std::errc() && end == size.data() + size.size() && mebibytes > 0 && mebibytes <= (1u << 20))
        setting.sizeLimit = mebibytes << 20;
    return setting;
}

PackingCache::PackingCache(const fs::path& workingFolder, bool allowed, DeflateCache::Notice notice) {
    if (!allowed) {
        state_ = State::OffByCaller;
        return;
    }
    const DeflateCacheSetting setting = ReadDeflateCacheSetting(workingFolder);
    if (!setting.enabled) {
        state_ = State::OffBySetting;
        return;
    }
    const auto folder = DefaultDeflateCacheFolder();
    if (!folder) {
        state_ = State::NoFolder;
        const std::string text = "no folder for the deflate cache (neither XDG_CACHE_HOME nor HOME is set); "
                                 "files are deflated as usual";
        (notice ? notice : NoticeOnStandardError)(text);
        return;
    }
    cache_ = std::make_unique<DeflateCache>(*folder, setting.sizeLimit, std::move(notice));
}

}  // namespace orbx
