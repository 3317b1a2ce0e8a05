#include "packaging/progress.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace orbx {

namespace {

// A bar cannot show less than nothing or more than everything; positions
// outside its range (more bytes than announced, negative sizes) are pinned.
int BarPosition(std::int64_t position) {
    if (position < kProgressBarMin) return kProgressBarMin;
    if (position > kProgressBarMax) return kProgressBarMax;
    return static_cast<int>(position);
}

}  // namespace

std::int64_t ProgressPosition(std::int64_t done, std::int64_t size) {
    const long double quotient = static_cast<long double>(done) * 10000.0L / static_cast<long double>(size);
    // nearbyintl follows the current rounding mode, which is to-nearest with
    // ties to even unless someone changed it; say so rather than assume.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double nearest = std::nearbyintl(quotient);
    std::fesetround(saved);
    constexpr auto kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max() - 1);
    constexpr auto kMin = static_cast<long double>(std::numeric_limits<std::int64_t>::min());
    if (!(nearest < kMax)) return std::numeric_limits<std::int64_t>::max();
    if (!(nearest > kMin)) return std::numeric_limits<std::int64_t>::min() + 1;
    return static_cast<std::int64_t>(nearest) + 1;
}

void PackingProgress::onProgress(int kind, const std::string& fileName, std::int64_t value) {
    if (kind < 0 || kind > 4) return;
    onProgress(static_cast<ProgressKind>(kind), fileName, value);
}

void PackingProgress::onProgress(ProgressKind kind, const std::string& fileName, std::int64_t value) {
    switch (kind) {
    case ProgressKind::FileBegins:
        state_.fileName = fileName;
        state_.bar1 = kProgressBarMin;
        currentFileSize_ = value;
        currentFileDone_ = 0;
        break;
    case ProgressKind::BytesDone:
        currentFileDone_ += value;
        batchDone_ += value;
        state_.bar1 = currentFileSize_ == 0 ? kProgressBarMax
                                            : BarPosition(ProgressPosition(currentFileDone_, currentFileSize_));
        if (batchSize_ != 0) state_.bar2 = BarPosition(ProgressPosition(batchDone_, batchSize_));
        break;
    case ProgressKind::BatchEnds:
        state_.fileName.clear();
        state_.bar1 = kProgressBarMin;
        state_.panel0.clear();
        state_.panel1.clear();
        state_.bar2 = kProgressBarMin;
        break;
    case ProgressKind::FilesToDo:
        state_.panel1 = std::to_string(value) + " files";
        break;
    case ProgressKind::BytesToDo:
        // Integer division truncates toward zero, as the Kb figure must.
        state_.panel0 = "Total size: " + std::to_string(value / 1024) + " Kb";
        state_.bar2 = kProgressBarMin;
        batchSize_ = value;
        batchDone_ = 0;
        break;
    }
}

}  // namespace orbx
