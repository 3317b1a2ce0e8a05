#pragma once
// A second start hands the files it was given to the instance that runs,
// which loads them and comes to the front. The message is plain bytes, the
// same on every platform; where it travels and who may send it is the
// platform's (platform/hand_over_channel.h).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hand_over_channel.h"

namespace orbx {

// A message longer than this is not a hand-over.
inline constexpr std::size_t kHandOverMaxBytes = 1 << 20;

// The message: a fixed opening, then each file's full path as bytes (the
// program's bytes of it, UTF-8 on Windows) followed by a NUL, then one more
// NUL. Names are bytes, so a path that is not UTF-8
// or that holds a line break travels unchanged.
std::string EncodeHandOver(const std::vector<std::filesystem::path>& files);

struct DecodedHandOver {
    enum class Status { Incomplete, Complete, Refused };
    Status status = Status::Incomplete;
    std::vector<std::filesystem::path> files;  // when Complete
};

// Reads what has arrived so far. Refused: not a hand-over (another opening,
// a relative path, too long); nothing of it is to be used.
DecodedHandOver DecodeHandOver(std::string_view received);

// The answer of a running instance that took the files.
inline constexpr std::string_view kHandOverTaken = "taken\n";

}  // namespace orbx
