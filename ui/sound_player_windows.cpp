// The sound player on Windows: the system's own wave playback. Qt
// Multimedia is not part of the Qt the Windows build has.

#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <cstring>
#include <system_error>

#include <QApplication>

#include "common/file.h"
#include "ui/preview.h"

namespace orbx::ui {

namespace {

// The system plays a file asynchronously, so it cannot say afterwards that
// the file was no wave; what is not one is refused here, before it starts.
bool LooksLikeWave(const std::filesystem::path& file) {
    File opened = File::OpenForReading(file);
    std::array<std::byte, 12> head{};
    if (!opened.isOpen() || !opened.readAt(0, head)) return false;
    return std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

}  // namespace

WindowsSoundPlayer::~WindowsSoundPlayer() { Stop(); }

void WindowsSoundPlayer::Play(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(file, ec);
    if (ec) full = file;
    // A new sound replaces the one playing, also when it cannot be played:
    // the beep is heard, not the sound before.
    Stop();
    // No default sound from the system: the beep is the same for every
    // file that cannot be played, whether refused here or by the system.
    if (!LooksLikeWave(full) || !::PlaySoundW(full.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT))
        QApplication::beep();
}

void WindowsSoundPlayer::Stop() { ::PlaySoundW(nullptr, nullptr, 0); }

std::unique_ptr<SoundPlayer> MakeSoundPlayer() { return std::make_unique<WindowsSoundPlayer>(); }

}  // namespace orbx::ui
