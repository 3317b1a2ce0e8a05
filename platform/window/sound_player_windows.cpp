// The sound player on Windows: the system's own wave playback. Qt
// Multimedia is not part of the Qt the Windows build has.

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include <QApplication>

#include "common/byte_reader.h"
#include "common/file.h"
#include "platform/window/sound_player.h"

namespace orbx::ui {

namespace {

// The system plays a file asynchronously, so it cannot say afterwards that
// the file was no wave, or a wave that no output can play (a format the
// sound device lacks, or no sound device at all): what it could not play
// would be silence. Both are found out here, before it starts, from the
// wave's format chunk, which the system is asked about.
bool CanPlayWave(const std::filesystem::path& file) {
    File opened = File::OpenForReading(file);
    std::array<std::byte, 4096> head{};
    const std::optional<std::uint64_t> size = opened.isOpen() ? opened.size() : std::nullopt;
    if (!size) return false;
    const std::span<std::byte> read(head.data(), static_cast<std::size_t>(std::min<std::uint64_t>(*size, head.size())));
    if (!opened.readAt(0, read)) return false;
    ByteReader reader(read);
    const auto tag = [&] {
        const std::span<const std::byte> four = reader.bytes(4);
        return four.size() == 4 ? std::string(reinterpret_cast<const char*>(four.data()), 4) : std::string();
    };
    if (tag() != "RIFF") return false;
    reader.skip(4);
    if (tag() != "WAVE") return false;
    while (reader.ok() && reader.remaining() >= 8) {
        const std::string id = tag();
        const std::uint32_t length = reader.u32();
        if (id != "fmt ") {
            reader.skip(std::uint64_t{length} + (length & 1));  // chunks are padded to even lengths
            continue;
        }
        if (length < 16 || length > 256) return false;
        // The chunk's fields are a WAVEFORMATEX's; a format other than plain
        // PCM carries cbSize bytes of its own behind them, handed on as
        // they are for the system to read.
        alignas(WAVEFORMATEX) std::array<std::byte, sizeof(WAVEFORMATEX) + 256> format{};
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(format.data());
        wave->wFormatTag = reader.u16();
        wave->nChannels = reader.u16();
        wave->nSamplesPerSec = reader.u32();
        wave->nAvgBytesPerSec = reader.u32();
        wave->nBlockAlign = reader.u16();
        wave->wBitsPerSample = reader.u16();
        wave->cbSize = length >= 18 ? reader.u16() : 0;
        if (wave->cbSize > length - 18) return false;
        const std::span<const std::byte> extra = reader.bytes(wave->cbSize);
        if (!reader.ok()) return false;
        std::copy(extra.begin(), extra.end(), format.begin() + sizeof(WAVEFORMATEX));
        return ::waveOutGetNumDevs() > 0 &&
               ::waveOutOpen(nullptr, WAVE_MAPPER, wave, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
    }
    return false;
}

// Through the system's asynchronous wave playback.
class WindowsSoundPlayer final : public SoundPlayer {
public:
    WindowsSoundPlayer() = default;
    ~WindowsSoundPlayer() override;
    void Play(const std::filesystem::path& file) override;
    void Stop() override;
};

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
    // file that cannot be played, whether found out here or by the system.
    if (!CanPlayWave(full) || !::PlaySoundW(full.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT))
        QApplication::beep();
}

void WindowsSoundPlayer::Stop() { ::PlaySoundW(nullptr, nullptr, 0); }

std::unique_ptr<SoundPlayer> MakeSoundPlayer() { return std::make_unique<WindowsSoundPlayer>(); }

}  // namespace orbx::ui
