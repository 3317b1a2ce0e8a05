/*
 * Converts text between code pages, UTF-16 and UTF-8, reads the program's own file, writes to
 * standard output and prepares paths and folders. Open gets the path, handle and size; the
 * SelfFile constructor passes the size to WindowSource and keeps the rest, and ReadAt fills spans
 * from the handle until the destructor closes it. Failures are told as text from LastErrorText,
 * which falls back on Decimal when the system has no words for a code.
 */
#include "sfx/win/winutil.h"

#include <vector>

#include "zip/entry_name.h"
#include "zip/decoded_name.h"
#include "zip/zip_reader.h"

namespace orbx::sfx {
namespace {

// The first call only measures and the second fills a string of just that size. Empty text returns
// early because the API treats a length of zero as an error.
std::wstring Widen(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

std::wstring FromAnsi(std::string_view text) { return Widen(CP_ACP, text); }

std::wstring FromHeaderText(std::string_view text) { return Widen(zip::IsNonAsciiUtf8(text) ? CP_UTF8 : CP_ACP, text); }

// Decoded by the same code that decides which names clash, so that the
// names written are the names that plan compared.
std::wstring FromEntryName(std::string_view name, bool utf8) { return zip::DecodeEntryName(name, utf8); }

std::wstring ShowEntryName(std::string_view name, bool utf8) { return FromEntryName(zip::ShownName(name, utf8), utf8); }

std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

SelfFile::Opened SelfFile::Open() {
    Opened o;
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result as large as the buffer means the path was cut short, so it is refused like a failed
    // call.
    if (n == 0 || n >= buffer.size()) {
        o.error = L"Cannot find the program's own file.";
        return o;
    }
    o.path.assign(buffer.data(), n);
    o.file = CreateFileW(o.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    LARGE_INTEGER size{};
    if (o.file == INVALID_HANDLE_VALUE || !GetFileSizeEx(o.file, &size) || size.QuadPart <= 0) {
        o.error = L"Cannot open the program's own file " + o.path + L": " + LastErrorText(GetLastError());
        if (o.file != INVALID_HANDLE_VALUE) CloseHandle(o.file);
        o.file = INVALID_HANDLE_VALUE;
        return o;
    }
    o.size = static_cast<std::uint64_t>(size.QuadPart);
    return o;
}

// Open has to finish before the base class is built, since WindowSource takes the file size in its
// constructor; delegating carries all the results across in one object.
SelfFile::SelfFile() : SelfFile(Open()) {}

SelfFile::SelfFile(Opened o)
    : WindowSource(o.size, ORBX_SFX_WINDOW_BYTES), path_(std::move(o.path)), file_(o.file), error_(std::move(o.error)) {}

SelfFile::~SelfFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool SelfFile::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN)) return false;
    // ReadFile may deliver less than asked, so the span shrinks by each count until it is empty. A
    // count of zero is the end of the file and fails the whole read.
    while (!out.empty()) {
        DWORD got = 0;
        if (!ReadFile(file_, out.data(), static_cast<DWORD>(out.size()), &got, nullptr) || got == 0) return false;
        out = out.subspan(got);
    }
    return true;
}

std::wstring SelfFile::folder() const {
    const std::size_t slash = path_.find_last_of(L"\\/");
    // The slash is kept for a program at a drive's root: C:\setup.exe gives C:\, whereas C: alone
    // would mean the current folder of that drive.
    return slash == std::wstring::npos ? FullPath(L".") : FullPath(path_.substr(0, slash + 1));
}

Console& Console::Get() {
    static Console console;
    return console;
}

Console::Console() {
    handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
        // A windowed program started from a command prompt gets no handles;
        // borrow the prompt's console so the report still reaches the user.
        if (AttachConsole(ATTACH_PARENT_PROCESS))
            handle_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    }
    DWORD mode = 0;
    // The null device is a character device too, so only GetConsoleMode tells a real console from
    // it.
    isConsole_ = available() && GetFileType(handle_) == FILE_TYPE_CHAR && GetConsoleMode(handle_, &mode);
}

void Console::write(std::wstring_view text) {
    if (!available() || text.empty()) return;
    DWORD written = 0;
    if (isConsole_) {
        WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        std::string bytes = ToUtf8(text);
        WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

std::wstring FullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    std::wstring full = n == 0 || n >= buffer.size() ? path : std::wstring(buffer.data(), n);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

std::wstring LongPath(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\")) return path;
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
    if (path.starts_with(L"\\\\") && !path.starts_with(L"\\\\.\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

// Climbs until it meets a folder that exists, then creates the missing ones on the way back: for
// C:\a\b it may create C:\a first. error must not be null, as a failure writes to it.
bool CreateFolderTree(const std::wstring& fullPath, std::wstring* error) {
    DWORD attributes = GetFileAttributesW(fullPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        *error = L"Cannot create the folder " + fullPath + L": a file of that name exists.";
        return false;
    }
    const std::size_t slash = fullPath.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0) {
        std::wstring parent = fullPath.substr(0, slash);
        if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
        // For a drive's root the parent works out as the root itself; without this comparison a
        // missing drive would recurse without end.
        if (parent != fullPath && !CreateFolderTree(parent, error)) return false;
    }
    if (!CreateDirectoryW(fullPath.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = L"Cannot create the folder " + fullPath + L": " + LastErrorText(GetLastError());
        return false;
    }
    return true;
}

std::wstring LastErrorText(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the cast pointer, so it must be
    // released with LocalFree.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = text ? text : L"";
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ' || out.back() == L'.'))
        out.pop_back();
    if (out.empty()) out = L"error " + Decimal(code);
    return out;
}

// Digits are written backwards from the end of the buffer: 305 stores 5, 0, then 3. The largest
// 64-bit value has 20 digits, so 24 are enough, and testing after the division lets 0 come out as
// one digit.
std::wstring Decimal(std::uint64_t value) {
    wchar_t digits[24];
    wchar_t* p = digits + 24;
    do {
        *--p = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return std::wstring(p, digits + 24);
}

}  // namespace orbx::sfx
