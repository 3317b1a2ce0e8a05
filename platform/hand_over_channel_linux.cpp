// Where the running instance listens on Linux, and who is at the other end:
// a socket in the user's runtime folder, whose peer the kernel names.

#include "platform/hand_over_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/path_bytes.h"

namespace orbx {

std::string HandOverAddress(const std::filesystem::path& markerFolder) {
    return BytesOfPath(markerFolder / kHandOverName);
}

bool PeerIsThisUser(std::intptr_t descriptor) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        length != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

}  // namespace orbx
