/*
 * Answers questions about the running program from Linux itself: /proc, the dynamic linker, the
 * scheduler and the environment. Where Linux needs no special step, a function does nothing or
 * returns a fixed answer. The functions share no state, and a failed lookup gives an empty result
 * or a fallback, not an error.
 */
#include "platform/system_places.h"

#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace orbx {

namespace fs = std::filesystem;

fs::path RunningProgramFile() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

std::vector<fs::path> SystemFolders() { return {}; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // With argc 0 the range is empty; otherwise it starts after the program's name.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

void UseBytewiseStandardStreams() {}

void ReachStartingConsole() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

fs::path LoadedFileOf(const void* address) {
    Dl_info info{};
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
        // Kept before CPU_FREE can change errno. EINVAL means the set was too small, so 1024 grows
        // to 4096, 16384 and on up to 1048576; another error ends the search.
        const int error = errno;
        CPU_FREE(set);
        if (known) return static_cast<unsigned>(std::max(usable, 1));
        if (error != EINVAL) break;
    }
    // hardware_concurrency may return 0 when it cannot tell.
    return std::max(1u, std::thread::hardware_concurrency());
}

void LowerThisThreadsPriority() {
    // Linux sets a nice value per thread.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10) != 0) {
        // Kept at the process's own priority; nothing else changes.
    }
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string RunningProgramName() { return program_invocation_short_name; }

bool ThreadLocalDestructorsAreSafe() { return true; }

fs::path InstalledDataFolder(const fs::path& programFolder) {
    if (programFolder.empty()) return {};
    // A programFolder of /usr/bin gives /usr/share/orbanex.
    return programFolder.parent_path() / "share" / "orbanex";
}

}  // namespace orbx
