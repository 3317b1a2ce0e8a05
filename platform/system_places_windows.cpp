/*
 * Asks Windows where the program, its modules and the system folders lie, and sets up streams,
 * arguments and thread priority. Path queries that fill a buffer go through FolderFrom;
 * environment values are read wide and turned into bytes by BytesOfPath. ReachStartingConsole
 * belongs before UseBytewiseStandardStreams, since reopening a stream drops the binary mode set on
 * it.
 */
#include "platform/system_places.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/path_bytes.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

// A folder from one of the calls that fill a buffer and say how much they need.
template <typename Call>
fs::path FolderFrom(Call call) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const UINT length = call(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return {};
        // Given too small a buffer, GetModuleFileNameW returns the buffer's size and the folder
        // calls the size needed, ending zero included, so only a smaller length means a whole
        // path. The first try has 260 characters, the next at least 520; after four the result is
        // empty.
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer);
        }
        buffer.resize(static_cast<std::size_t>(length) * 2);
    }
    return {};
}

}  // namespace

fs::path RunningProgramFile() {
    return FolderFrom([](wchar_t* buffer, UINT size) { return static_cast<UINT>(::GetModuleFileNameW(nullptr, buffer, size)); });
}

std::vector<fs::path> SystemFolders() {
    std::vector<fs::path> folders;
    for (fs::path folder : {FolderFrom(::GetSystemDirectoryW), FolderFrom(::GetWindowsDirectoryW)})
        if (!folder.empty()) folders.push_back(std::move(folder));
    return folders;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // The min keeps the range valid when argc is 0: it runs from argv to argv and gives no
    // arguments.
    if (!wide) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(BytesOfPath(fs::path(wide[i])));
    ::LocalFree(wide);
    return args;
}

void UseBytewiseStandardStreams() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

void ReachStartingConsole() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // An output handle already given, such as a redirection to a file or pipe, is kept.
    if (output != nullptr && output != INVALID_HANDLE_VALUE) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

fs::path LoadedFileOf(const void* address) {
    HMODULE module = nullptr;
    // The flags make the call take the address as a place inside a module, not as a name, and add
    // no reference, so there is none to release.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return {};
    return FolderFrom([module](wchar_t* buffer, UINT size) {
        return static_cast<UINT>(::GetModuleFileNameW(module, buffer, size));
    });
}

// Each set bit of the mask is one processor: binary 1011 gives 3. A zero mask falls through to
// hardware_concurrency, whose 0 for "unknown" becomes 1.
unsigned UsableProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    // Only the processor group the process runs in is told; a process
    // starts in one group, and its threads stay there unless moved.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

void LowerThisThreadsPriority() {
    if (!::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL)) {
        // Kept at the process's own priority; nothing else changes.
    }
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const std::wstring wideName = PathFromBytes(name).native();
    const wchar_t* value = ::_wgetenv(wideName.c_str());
    // A variable set to nothing counts as unset.
    if (!value || !*value) return std::nullopt;
    return BytesOfPath(fs::path(value));
}

std::string RunningProgramName() { return RunningProgramFile().stem().string(); }

bool ThreadLocalDestructorsAreSafe() { return false; }

fs::path InstalledDataFolder(const fs::path&) { return {}; }

}  // namespace orbx
