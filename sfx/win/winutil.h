#pragma once
// Small Win32 helpers of the stub: text conversion, its own file mapped
// into memory, standard output that also works for a windowed program.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orbx::sfx {

// Header texts are in the system's 8-bit code page.
std::wstring FromAnsi(std::string_view text);
// Entry names are UTF-8 when the entry's flag says so, else code page 437,
// the zip format's own.
std::wstring FromEntryName(std::string_view name, bool utf8);
std::string ToUtf8(std::wstring_view text);

// The running program's file, read-only, mapped for its whole run.
class SelfImage {
public:
    SelfImage() = default;
    SelfImage(const SelfImage&) = delete;
    SelfImage& operator=(const SelfImage&) = delete;
    ~SelfImage();

    bool Open(std::wstring* error);
    std::span<const std::byte> bytes() const { return {data_, size_}; }
    const std::wstring& path() const { return path_; }
    // The folder that holds the program, without a trailing backslash.
    std::wstring Folder() const;

private:
    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

// Standard output: the inherited handle (a pipe or file, as under a script),
// else the console of the parent process, if it has one.
class Console {
public:
    static Console& Get();
    bool available() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Write(std::wstring_view text);
    void Line(std::wstring_view text) {
        Write(text);
        Write(L"\r\n");
    }

private:
    Console();
    HANDLE handle_ = nullptr;
    bool is_console_ = false;
};

// The full, absolute form of a path, without a trailing backslash unless it
// is a drive's root.
std::wstring FullPath(const std::wstring& path);

// Creates a folder and any missing parents.
bool CreateFolderTree(const std::wstring& full_path, std::wstring* error);

std::wstring LastErrorText(DWORD code);

// std::to_wstring goes through the wide printf, which the stub avoids to stay small.
std::wstring Decimal(std::uint64_t value);

}  // namespace orbx::sfx
