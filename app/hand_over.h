#pragma once
// A second start hands the files it was given to the instance that runs,
// which loads them and comes to the front. The platform's part is where the
// running instance listens and who is at the other end of a connection:
// on Linux a local socket beside the running marker in the user's runtime
// folder, on Windows a named pipe named after the user and the session;
// either way the peer must run as the same user. The message itself is
// plain bytes, the same on every platform.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orbx {

inline constexpr const char* kHandOverName = "ORBX_HANDOVER";

// What the running instance listens on, for the folder that holds the
// running marker: on Linux the path of a local socket in that folder; on
// Windows a pipe name of the user's own (the folder, when one is given,
// only tells instances apart, as it does for the running marker).
std::string HandOverAddress(const std::filesystem::path& markerFolder);

// Whether the process at the other end of a connected local socket runs as
// this process's user. descriptor is the socket's native descriptor (on
// Windows the pipe's handle). Anything that cannot be checked is false.
bool PeerIsThisUser(std::intptr_t descriptor);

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
