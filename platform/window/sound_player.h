#pragma once
// The preview's sound player for wave files: Qt Multimedia on Linux
// (sound_player_linux.cpp), the system's own wave playback on Windows,
// whose Qt has no Qt Multimedia (sound_player_windows.cpp).

#include <filesystem>
#include <memory>

#include <QString>

namespace orbx::ui {

// Plays one wave file at a time, asynchronously: a new sound replaces the
// one playing. A file it cannot play gives the desktop's beep.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const std::filesystem::path& file) = 0;
    virtual void Stop() = 0;
};

// The player of this platform.
std::unique_ptr<SoundPlayer> MakeSoundPlayer();

// The name under which Qt Multimedia can open a sound file (the Linux
// player's). Qt opens files by text names, which cannot carry bytes that
// are not UTF-8; such a file gets a link of a plain name of its own in
// linkFolder.
QString PlayableSoundName(const std::filesystem::path& file, const std::filesystem::path& linkFolder);

}  // namespace orbx::ui
