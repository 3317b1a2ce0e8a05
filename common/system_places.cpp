/*
 * Tells the program about the system it runs on, and sets up its output streams and thread
 * priority. After the name lookup, one set of definitions serves Windows and another Linux, with
 * the same signatures, so callers need no platform code. On Windows, paths come through FolderFrom
 * and wide text becomes bytes through BytesOfPath; the Linux set passes bytes as they are. Failed
 * lookups give an empty path, no value or a fallback.
 */
#include "common/system_places.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "common/path_bytes.h"
#else
#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace orbx {

namespace fs = std::filesystem;

std::string RunningProgramName() {
#ifndef _WIN32
    // glibc takes this from argv[0], after the last slash, so a program started through a link
    // goes by the link's name.
    return program_invocation_short_name;
#else
    return RunningProgramFile().stem().string();
#endif
}

#ifdef _WIN32

namespace {

// A folder from one of the calls that fill a buffer and say how much they need.
template <typename Call>
fs::path FolderFrom(Call call) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const UINT length = call(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return {};
        // A result below the buffer's size is a whole path, counted without its closing zero. When
        // the buffer is too small, GetModuleFileNameW returns the size it was given and the folder
        // calls return the size they need, so neither passes this test.
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer);
        }
        // Doubling makes progress even when the call told just the old size: the tries use 260,
        // 520, 1040 and 2080 characters.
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
    // Skips the program's name; std::min keeps the start from passing the end when argc is 0.
    if (!wide) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(BytesOfPath(fs::path(wide[i])));
    ::LocalFree(wide);
    return args;
}

// In text mode the runtime would write each LF as CR LF.
void UseBytewiseStandardStreams() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

fs::path LoadedFileOf(const void* address) {
    HMODULE module = nullptr;
    // The flags make the argument an address inside the module, not a name, and take no reference,
    // so there is nothing to release.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return {};
    return FolderFrom([module](wchar_t* buffer, UINT size) {
        return static_cast<UINT>(::GetModuleFileNameW(module, buffer, size));
    });
}

unsigned UsableProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    // Only the processor group the process runs in is told; a process
    // starts in one group, and its threads stay there unless moved.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    // hardware_concurrency may return 0 when it cannot tell; callers get at least 1.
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
    if (!value || !*value) return std::nullopt;
    return BytesOfPath(fs::path(value));
}

#else

fs::path RunningProgramFile() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

std::vector<fs::path> SystemFolders() { return {}; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

void UseBytewiseStandardStreams() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

fs::path LoadedFileOf(const void* address) {
    Dl_info info{};
    // dladdr returns 0 for failure. The name it gives is the one the object was loaded by, so it
    // may be relative.
    if (::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    return info.dli_fname;
}

unsigned UsableProcessorCount() {
    // The set may name more processors than a cpu_set_t holds (more than
    // 1024 on large machines): the set grows until the call takes it.
    for (std::size_t count = 1024; count <= (std::size_t{1} << 20); count *= 4) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (!set) break;
        const std::size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        const bool known = ::sched_getaffinity(0, size, set) == 0;
        const int usable = known ? CPU_COUNT_S(size, set) : 0;
        // Kept before CPU_FREE, which may change errno.
        const int error = errno;
        CPU_FREE(set);
        if (known) return static_cast<unsigned>(std::max(usable, 1));
        // EINVAL says the set was too small; a larger one would not cure another error.
        if (error != EINVAL) break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// The thread id limits the change to the calling thread. Raising the nice value needs no
// privilege, but lowering it again usually does.
void LowerThisThreadsPriority() {
    // Linux sets a nice value per thread.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10) != 0) {
        // Kept at the process's own priority; nothing else changes.
    }
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

#endif

}  // namespace orbx
