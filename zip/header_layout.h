#pragma once
// The record between the stub and the archive of a self-extracting program,
// as the converter writes it and the stub reads it: "MPV", a flags byte,
// two fixed bytes (0, 1), the record's length (16 bits), then four texts
// (caption, default folder, command line, message), each after its length
// byte, zero-padded to a multiple of 4.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orbx::zip {

inline constexpr std::string_view kHeaderSignature = "MPV";

// Flag bits of the header.
inline constexpr std::uint8_t kFlagAskCommandLine = 1;
inline constexpr std::uint8_t kFlagAskFiles = 2;
inline constexpr std::uint8_t kFlagHideOverwriteBox = 4;
inline constexpr std::uint8_t kFlagOverwriteAlways = 8;
inline constexpr std::uint8_t kFlagOverwriteNever = 16;
inline constexpr std::uint8_t kFlagNoCheckSize = 32;
inline constexpr std::uint8_t kFlagAutoRun = 64;
inline constexpr std::uint8_t kFlagNoSuccessMessage = 128;

inline constexpr std::size_t kHeaderFlagsOffset = 3;
inline constexpr std::size_t kHeaderFixedBytesOffset = 4;
inline constexpr std::size_t kHeaderLengthOffset = 6;
inline constexpr std::size_t kHeaderTextsOffset = 8;
// The fixed part plus the four length bytes.
inline constexpr std::size_t kHeaderFixedLength = 12;

}  // namespace orbx::zip
