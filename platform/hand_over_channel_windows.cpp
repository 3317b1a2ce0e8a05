// Where the running instance listens on Windows, and who is at the other
// end. Qt's local sockets are named pipes there, and a pipe's name is seen
// by every session of the machine, so the name carries the user's security
// identifier and the session: the running marker is the session's own, and
// so is the instance a second start finds. The server admits only its own
// user (Qt's user access option); each end still checks the process at the
// other end, as the Linux ends do.

#include "platform/hand_over_channel.h"

#include <windows.h>

#include <sddl.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/path_bytes.h"

namespace orbx {

namespace {

struct CloseHandleDeleter {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, CloseHandleDeleter>;

// The TOKEN_USER of a process (its SID inside), empty when it cannot be read.
std::vector<unsigned char> TokenUserOf(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return {};
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) return {};
    std::vector<unsigned char> user(size);
    if (!::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
    return user;
}

PSID SidOf(std::vector<unsigned char>& tokenUser) {
    if (tokenUser.empty()) return nullptr;
    PSID sid = reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
    return sid && ::IsValidSid(sid) ? sid : nullptr;
}

// This process's user, as text: its SID ("S-1-5-21-..."), or its name when
// the SID cannot be read.
std::string ThisUser() {
    std::vector<unsigned char> tokenUser = TokenUserOf(::GetCurrentProcess());
    if (PSID sid = SidOf(tokenUser)) {
        wchar_t* text = nullptr;
        if (::ConvertSidToStringSidW(sid, &text)) {
            const std::string user = BytesOfPath(std::filesystem::path(text));
            ::LocalFree(text);
            return user;
        }
    }
    wchar_t name[257] = {};
    DWORD length = sizeof name / sizeof name[0];
    if (::GetUserNameW(name, &length)) return BytesOfPath(std::filesystem::path(name));
    return "unknown";
}

}  // namespace

std::string HandOverAddress(const std::filesystem::path& markerFolder) {
    std::string address = std::string(kHandOverName) + "-" + ThisUser();
    DWORD session = 0;
    if (::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) address += "-" + std::to_string(session);
    // A marker in another folder (a test's) is another instance's, as with
    // the running marker's own name.
    if (!markerFolder.empty())
        address += "-" + std::to_string(std::hash<std::wstring>()(markerFolder.lexically_normal().native()));
    return address;
}

bool PeerIsThisUser(std::intptr_t descriptor) {
    const auto pipe = reinterpret_cast<HANDLE>(descriptor);
    if (pipe == nullptr || pipe == INVALID_HANDLE_VALUE) return false;
    // The listening end asks for the client's process, the connecting end
    // for the server's.
    DWORD flags = 0;
    if (!::GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr)) return false;
    ULONG peer = 0;
    const BOOL known = (flags & PIPE_SERVER_END) ? ::GetNamedPipeClientProcessId(pipe, &peer)
                                                 : ::GetNamedPipeServerProcessId(pipe, &peer);
    if (!known || peer == 0) return false;
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer));
    if (!process) return false;
    std::vector<unsigned char> theirs = TokenUserOf(process.get());
    std::vector<unsigned char> ours = TokenUserOf(::GetCurrentProcess());
    PSID theirSid = SidOf(theirs);
    PSID ourSid = SidOf(ours);
    return theirSid && ourSid && ::EqualSid(theirSid, ourSid);
}

}  // namespace orbx
