#pragma once
// What every benchmark program needs: files written in one call, shell
// quoting, and the clock.

#include <chrono>
#include <filesystem>
#include <string>

namespace orbx::bench {

using Clock = std::chrono::steady_clock;

// Writes bytes to path, making its folders first.
void Write(const std::filesystem::path& path, const std::string& bytes);

// The path in single quotes for the shell.
std::string Quote(const std::filesystem::path& path);

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// How long one run of work takes.
template <typename Work>
double Seconds(Work&& work) {
    const auto start = Clock::now();
    work();
    return Seconds(Clock::now() - start);
}

// The shortest of rounds runs of work.
template <typename Work>
double BestSeconds(Work&& work, int rounds) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const double t = Seconds(work);
        if (t < best) best = t;
    }
    return best;
}

}  // namespace orbx::bench
