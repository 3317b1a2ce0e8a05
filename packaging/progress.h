#pragma once
// What the packing progress window shows, worked out from the zip
// component's progress events. The window copies state() into its label,
// its two bars and its two status panels after every event.

#include <cstdint>
#include <string>

namespace orbx {

// The zip component's progress event kinds, with their fixed values.
enum class ProgressKind : int { FileBegins = 0, BytesDone = 1, BatchEnds = 2, FilesToDo = 3, BytesToDo = 4 };

// Bars run from 1 (nothing done) to 10001 (all done).
inline constexpr int kProgressBarMin = 1;
inline constexpr int kProgressBarMax = 10001;

// round-half-even(done * 10000 / size) + 1, the quotient in extended
// precision. Not clamped: more done than announced gives more than 10001.
std::int64_t ProgressPosition(std::int64_t done, std::int64_t size);

struct ProgressDisplayState {
    std::string fileName = "Wait...";  // FileBeingZipped
    int bar1 = kProgressBarMin;        // the current file
    int bar2 = kProgressBarMin;        // the whole batch
    std::string panel0;                // "Total size: N Kb"
    std::string panel1;                // "N files"
};

// The four counters outlive each window (a run keeps one of these), so a
// report that comes before its batch's announcements uses the values left
// by the previous batch. newWindow() gives a fresh display, counters kept.
class PackingProgress {
public:
    void newWindow() { state_ = ProgressDisplayState(); }
    void onProgress(ProgressKind kind, const std::string& fileName, std::int64_t value);
    // For an event value of any other kind (the component never sends one).
    void onProgress(int kind, const std::string& fileName, std::int64_t value);

    const ProgressDisplayState& state() const { return state_; }
    std::int64_t batchDone() const { return batchDone_; }

private:
    ProgressDisplayState state_;
    std::int64_t currentFileSize_ = 0;
    std::int64_t currentFileDone_ = 0;
    std::int64_t batchSize_ = 0;
    std::int64_t batchDone_ = 0;
};

}  // namespace orbx
