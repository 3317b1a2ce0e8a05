#pragma once
// Which deflate cache a Make Zip packs with: the one in the user's cache
// folder, unless the caller or the working folder's orbx.ini turns it off.
// The windows and `orbx pack` both set it up here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "packaging/deflate_cache.h"

namespace orbx {

// orbx.ini's section for the cache, and its keys.
inline constexpr const char* kCacheSection = "Cache";
inline constexpr const char* kUseCacheKey = "UseCache";        // 0 (or No, Off, False) turns it off
inline constexpr const char* kCacheSizeKey = "CacheSizeMB";    // the limit in MiB; 1024 by default
inline constexpr std::uint64_t kLargestCacheSizeMB = std::uint64_t{1} << 20;

struct DeflateCacheSetting {
    bool enabled = true;
    std::uint64_t sizeLimit = kDefaultDeflateCacheLimit;
    // What to tell about a size that was not taken; empty when none.
    std::string sizeNotice;
};

// The settings file's word on the cache; a missing value keeps the
// default, and so does a size that is not a positive whole number of MiB
// (up to a tebibyte), which sizeNotice then names.
DeflateCacheSetting ReadDeflateCacheSetting(const std::filesystem::path& workingFolder);

// The cache of one Make Zip, handed to its run; when it goes it writes what
// is queued and evicts down to the limit: there and then, or on a thread of
// its own (see FinishInBackground).
class PackingCache {
public:
    enum class State { On, OffByCaller, OffBySetting, NoFolder };
    enum class Finish { Here, InBackground };

    // allowed false: the caller turned it off (`orbx pack --no-cache`).
    explicit PackingCache(const std::filesystem::path& workingFolder, bool allowed = true,
                          DeflateCache::Notice notice = {}, Finish finish = Finish::Here);
    ~PackingCache();
    PackingCache(const PackingCache&) = delete;
    PackingCache& operator=(const PackingCache&) = delete;

    State state() const { return state_; }
    // Null unless on.
    DeflateCache* cache() const { return cache_.get(); }

private:
    State state_ = State::On;
    Finish finish_;
    std::unique_ptr<DeflateCache> cache_;
};

}  // namespace orbx
