#pragma once
// A sound player that plays nothing, for the benchmarks that drive the
// windows.

#include <filesystem>

#include "ui/package/preview.h"

namespace orbx::bench {

class SilentSound final : public ui::SoundPlayer {
public:
    void Play(const std::filesystem::path&) override {}
    void Stop() override {}
};

}  // namespace orbx::bench
