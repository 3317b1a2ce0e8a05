#pragma once
// Small Win32 helpers of the stub: text conversion, its own file read
// through a window, standard output that also works for a windowed program.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/byte_source.h"

// How much of its own file the stub holds in memory at once. The tests
// build a stub with a small window, so that it moves on a small archive.
#ifndef ORBX_SFX_WINDOW_BYTES
#define ORBX_SFX_WINDOW_BYTES (1u << 20)
#endif

namespace orbx::sfx {

// Texts of our own (all ASCII) and of the system's 8-bit code page.
std::wstring FromAnsi(std::string_view text);
// Header texts: UTF-8 when they are valid UTF-8, else the system's 8-bit
// code page, whose texts are seldom valid UTF-8 by accident.
std::wstring FromHeaderText(std::string_view text);
// Entry names are UTF-8 when the entry's flag says so, else code page 437,
// the zip format's own.
std::wstring FromEntryName(std::string_view name, bool utf8);
// An entry name as shown in a window or the report, control characters
// escaped (see ShownName).
std::wstring ShowEntryName(std::string_view name, bool utf8);
std::string ToUtf8(std::wstring_view text);

// The running program's file, open for reading for its whole run and read
// through a window of ORBX_SFX_WINDOW_BYTES: a 32-bit program cannot map a
// package of a gigabyte or two.
class SelfFile final : public WindowSource {
public:
    // Opens the file; on failure ok() is false and error() says why.
    SelfFile();
    SelfFile(const SelfFile&) = delete;
    SelfFile& operator=(const SelfFile&) = delete;
    ~SelfFile() override;

    bool ok() const { return file_ != INVALID_HANDLE_VALUE; }
    const std::wstring& error() const { return error_; }
    const std::wstring& path() const { return path_; }
    // The folder that holds the program, without a trailing backslash.
    std::wstring folder() const;

private:
    struct Opened {
        std::wstring path;
        HANDLE file = INVALID_HANDLE_VALUE;
        std::uint64_t size = 0;
        std::wstring error;
    };
    static Opened Open();
    explicit SelfFile(Opened opened);
    bool ReadAt(std::uint64_t offset, std::span<std::byte> out) override;

    std::wstring path_;
    HANDLE file_;
    std::wstring error_;
};

// Standard output: the inherited handle (a pipe or file, as under a script),
// else the console of the parent process, if it has one.
class Console {
public:
    static Console& Get();
    bool available() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void write(std::wstring_view text);
    void line(std::wstring_view text) {
        write(text);
        write(L"\r\n");
    }

private:
    Console();
    HANDLE handle_ = nullptr;
    bool isConsole_ = false;
};

// The full, absolute form of a path, without a trailing backslash unless it
// is a drive's root.
std::wstring FullPath(const std::wstring& path);

// A full path in the form that lifts the 260-character limit ("\\?\C:\..."
// or "\\?\UNC\server\share\..."), for the system calls that write
// files; such a path is taken as it is, so it must be full and hold no "."
// or ".." names. Other paths come back unchanged.
std::wstring LongPath(const std::wstring& fullPath);

// Creates a folder and any missing parents.
bool CreateFolderTree(const std::wstring& fullPath, std::wstring* error);

std::wstring LastErrorText(DWORD code);

// std::to_wstring goes through the wide printf, which the stub avoids to stay small.
std::wstring Decimal(std::uint64_t value);

}  // namespace orbx::sfx
