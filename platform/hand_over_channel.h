#pragma once
// Where the running instance listens for a second start's hand-over, and
// who is at the other end of a connection: on Linux a local socket beside
// the running marker in the user's runtime folder, on Windows a named pipe
// named after the user and the session; either way the peer must run as
// the same user.

#include <cstdint>
#include <filesystem>
#include <string>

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

}  // namespace orbx
