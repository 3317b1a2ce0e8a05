#pragma once
// What the operating system says about the running program and its user,
// with the platform differences kept here: the program's own file, the
// Windows system folders, and environment values as the program's bytes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbx {

// The running program's file; empty when the system cannot tell.
std::filesystem::path RunningProgramFile();

// The running program's name without folder or ".exe", for messages.
std::string RunningProgramName();

// Windows' system folder and Windows folder, in that order; none elsewhere.
std::vector<std::filesystem::path> SystemFolders();

// The program's arguments after its own name, as bytes: on Windows taken
// from the UTF-16 command line, since argv holds them in the ANSI code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error carry the program's bytes unchanged, "\n" as
// "\n", so a script reads on Windows what it reads on Linux; a Windows
// console shows them as UTF-8.
void UseBytewiseStandardStreams();

// A window program on Windows has no console of its own: what it prints
// (the help, a refused option) goes to the console it was started from,
// unless its output was sent elsewhere. Nothing to do elsewhere.
void ReachStartingConsole();

// Whether standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// An environment value (UTF-8 on Windows, whose environment is UTF-16);
// nothing when unset or empty.
std::optional<std::string> EnvironmentValue(const char* name);

// The file that the code at address was loaded from: a shared library, or
// the program itself when the code was linked into it; empty when the
// system cannot tell.
std::filesystem::path LoadedFileOf(const void* address);

// How many processors this process may run on: those of its affinity
// (which `taskset` and a container's CPU set narrow), at least 1.
unsigned UsableProcessorCount();

// Lowers the calling thread's priority, so that what it does waits for the
// packing and the windows. Nothing changes when the system refuses.
void LowerThisThreadsPriority();

// Whether an object in thread_local storage may own memory. mingw-w64
// frees a thread's thread_local storage before it runs the destructors of
// what lives there, which then free through freed memory and corrupt the
// heap; there such objects are made per call instead.
bool ThreadLocalDestructorsAreSafe();

// The data folder of an install whose programs are in programFolder
// (<prefix>/share/orbanex beside <prefix>/bin on Linux), where the stub and
// the shipped files are looked for after the program's own folder; empty
// where an install keeps them beside the program (Windows).
std::filesystem::path InstalledDataFolder(const std::filesystem::path& programFolder);

}  // namespace orbx
