/*
 * Writes the program's Start-menu link and its registry keys for the current user, and takes them
 * away again. Registry values go through WriteValues and Key, whole keys are removed through
 * DeleteTree, and the link is made through COM. RegisterFileTypes and UnregisterFileTypes walk the
 * same table, and the second rebuilds the open command the first wrote to tell whether a type
 * still belongs to this installation. A step stops at the first failure it reports and leaves what
 * it had already written in place.
 */
#include "platform/setup_registration.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <system_error>
#include <vector>

#include "platform/path_bytes.h"
#include "program_version.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

struct FileType {
    const wchar_t* extension;
    const wchar_t* progId;
    const wchar_t* description;
    int iconResource;  // in Orbanex.exe (ui/orbanex.rc)
};

// Registering and unregistering both walk this table, so a row taken out is no longer removed from
// the registry of users who already have it.
constexpr FileType kFileTypes[] = {
    {L".dml", L"Orbanex.MapList", L"Orbanex map list", 2},
    {L".dil", L"Orbanex.IncludeList", L"Orbanex include list", 3},
};

std::string SystemReason(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// Goes through BytesOfPath so that error messages carry the program's own bytes, not the ANSI code
// page.
std::string Narrow(const std::wstring& text) { return BytesOfPath(fs::path(text)); }

fs::path Program(const Installation& installation) { return installation.folder / "Orbanex.exe"; }

// The quotes keep a path with spaces, such as one under Program Files, a single argument on the
// command line.
std::wstring Quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

// Owns one open key under HKCU and closes it when it goes out of scope. A failed open does not
// throw: status() keeps the code, and text() then finds nothing.
class Key {
public:
    Key(const std::wstring& path, bool create, REGSAM access) {
        status_ = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, access, nullptr, &key_,
                                           nullptr)
                         : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key_);
    }
    ~Key() {
        if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    LSTATUS status() const { return status_; }
    // A null name reads the key's default value. A missing key, a missing value and a value that
    // is not REG_SZ all come back as nothing.
    std::optional<std::wstring> text(const wchar_t* name) const {
        if (status_ != ERROR_SUCCESS) return std::nullopt;
        DWORD type = 0, bytes = 0;
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
            return std::nullopt;
        // Stored text need not end in a null, so the buffer has one zeroed character to spare and
        // is cut at the first null below. "ab" stored with its null is 6 bytes: 4 characters are
        // made and 2 kept.
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
            ERROR_SUCCESS)
            return std::nullopt;
        value.resize(wcsnlen(value.c_str(), value.size()));
        return value;
    }
    LSTATUS set(const wchar_t* name, const std::wstring& value) {
        // The size is in bytes and counts the ending null: "Orbanex" is written as (7 + 1) * 2 =
        // 16 bytes.
        return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    LSTATUS set(const wchar_t* name, DWORD value) {
        return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

private:
    HKEY key_ = nullptr;
    LSTATUS status_;
};

// Writes the values into HKCU\path, made when missing.
std::optional<std::string> WriteValues(const std::wstring& path,
                                       const std::vector<std::pair<const wchar_t*, std::wstring>>& values) {
    Key key(path, true, KEY_SET_VALUE);
    if (key.status() != ERROR_SUCCESS)
        return "cannot create the registry key HKCU\\" + Narrow(path) + ": " + SystemReason(key.status());
    // Written in the order given; a null name sets the key's default value.
    for (const auto& [name, value] : values)
        if (const LSTATUS status = key.set(name, value); status != ERROR_SUCCESS)
            return "cannot write to the registry key HKCU\\" + Narrow(path) + ": " + SystemReason(status);
    return std::nullopt;
}

std::optional<std::string> DeleteTree(const std::wstring& path) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    // A key that is not there counts as removed, so unregistering twice is no error.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
        return std::nullopt;
    }
    return "cannot remove the registry key HKCU\\" + Narrow(path) + ": " + SystemReason(status);
}

std::wstring ClassesKey(const wchar_t* name) { return std::wstring(L"Software\\Classes\\") + name; }

std::uintmax_t FolderKilobytes(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    // An error while walking ends the loop, and the sum so far is used.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) bytes += it->file_size(sizeError);
    }
    // Rounds up: 1 byte and 1024 bytes both give 1, 1025 bytes give 2.
    return (bytes + 1023) / 1024;
}

class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        // Each successful CoInitializeEx, also one that found COM already started on this thread,
        // needs one CoUninitialize; a failed one must have none.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

// Holds one COM reference and releases it at the end of the scope. The pointer stays null when the
// object was never made, and then nothing is released.
template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

}  // namespace

std::optional<fs::path> StartMenuEntry(std::string& error) {
    PWSTR programs = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_CREATE, nullptr, &programs);
    std::optional<fs::path> entry;
    if (SUCCEEDED(result))
        entry = fs::path(programs) / "Orbanex.lnk";
    else
        error = "cannot find the Start menu's Programs folder: " + SystemReason(static_cast<DWORD>(result));
    // The shell's string is the caller's to free whether or not the call succeeded, and entry has
    // copied it by now.
    CoTaskMemFree(programs);
    return entry;
}

std::optional<std::string> MakeStartMenuEntry(const Installation& installation) {
    std::string error;
    const std::optional<fs::path> entry = StartMenuEntry(error);
    if (!entry) return error;
    // Declared before the two interfaces because destruction runs backwards: file and link are
    // released first, and only then is COM shut down.
    ComApartment com;
    Released<IShellLinkW> link;
    Released<IPersistFile> file;
    // From here result carries the first failure past the later steps to the single check at the
    // end.
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link.p));
    if (SUCCEEDED(result)) {
        const fs::path program = Program(installation);
        link.p->SetPath(program.c_str());
        // The entry starts Orbanex in its own working folder, where its
        // settings and stock lists are.
        link.p->SetArguments(L"--workspace");
        link.p->SetWorkingDirectory(installation.workspace.c_str());
        link.p->SetIconLocation(program.c_str(), 0);
        link.p->SetDescription(L"Packs custom Dravik maps with the skies, textures and sounds they need");
        // The link object is filled in through IShellLinkW but saved through its IPersistFile
        // side.
        result = link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
    }
    if (SUCCEEDED(result)) result = file.p->Save(entry->c_str(), TRUE);
    if (FAILED(result))
        return "cannot make the Start-menu entry " + BytesOfPath(*entry) + ": " +
               SystemReason(static_cast<DWORD>(result));
    return std::nullopt;
}

std::optional<std::string> RemoveStartMenuEntry() {
    std::string error;
    const std::optional<fs::path> entry = StartMenuEntry(error);
    if (!entry) return error;
    // An entry the user has already deleted is no failure.
    if (!DeleteFileW(entry->c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return "cannot remove the Start-menu entry " + BytesOfPath(*entry) + ": " + SystemReason(GetLastError());
    return std::nullopt;
}

std::optional<std::string> RegisterFileTypes(const Installation& installation) {
    const fs::path program = Program(installation);
    for (const FileType& type : kFileTypes) {
        const std::wstring progId = ClassesKey(type.progId);
        if (auto error = WriteValues(progId, {{nullptr, type.description}})) return error;
        // A negative number after the comma names an icon by resource id, not by position: the
        // .dml type gets "Orbanex.exe,-2" after the folder.
        if (auto error = WriteValues(progId + L"\\DefaultIcon",
                                     {{nullptr, program.wstring() + L",-" + std::to_wstring(type.iconResource)}}))
            return error;
        // As the Start-menu entry starts it; a file after --workspace is one to load.
        if (auto error = WriteValues(progId + L"\\shell\\open\\command",
                                     {{nullptr, Quoted(program) + L" --workspace \"%1\""}}))
            return error;
        // Last for each type, so that the extension never points at a progId whose icon and
        // command are not yet written.
        if (auto error = WriteValues(ClassesKey(type.extension), {{nullptr, type.progId}})) return error;
    }
    // Explorer keeps file types cached; this makes it read them and their icons again.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return std::nullopt;
}

std::optional<std::string> UnregisterFileTypes(const Installation& installation) {
    // Must stay the same text as the command RegisterFileTypes writes, or our own types are taken
    // for another copy's and left behind.
    const std::wstring command = Quoted(Program(installation)) + L" --workspace \"%1\"";
    for (const FileType& type : kFileTypes) {
        const std::wstring progId = ClassesKey(type.progId);
        // Another copy of Orbanex, installed elsewhere since, owns the type now.
        const auto owner = Key(progId + L"\\shell\\open\\command", false, KEY_QUERY_VALUE).text(nullptr);
        // Letter case is ignored, as in Windows paths. A missing command names no other owner, so
        // the removal goes on and clears what a partial registration left.
        if (owner && CompareStringOrdinal(owner->c_str(), -1, command.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
        if (auto error = DeleteTree(progId)) return error;
        const std::wstring extension = ClassesKey(type.extension);
        const auto taken = Key(extension, false, KEY_QUERY_VALUE).text(nullptr);
        // The extension is ours only while its default value still names our progId; a program
        // that took it over has put its own there.
        if (!taken || *taken != type.progId) continue;
        // The extension's key may hold what other programs added
        // (OpenWithProgids): only our default value goes, and the key with
        // it when nothing else is left.
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, extension.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &opened) !=
            ERROR_SUCCESS)
            continue;
        RegDeleteValueW(opened, nullptr);
        DWORD subkeys = 0, values = 0;
        // Counted after our value is gone: a remaining OpenWithProgids makes subkeys 1, and the
        // key stays.
        RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(opened);
        if (subkeys == 0 && values == 0) RegDeleteKeyW(HKEY_CURRENT_USER, extension.c_str());
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return std::nullopt;
}

std::optional<std::string> RegisterUninstallEntry(const Installation& installation) {
    const fs::path orbx = installation.folder / "orbx.exe";
    std::optional<std::string> error =
        WriteValues(kUninstallKey, {{L"DisplayName", L"Orbanex"},
                                    {L"DisplayVersion", L"" ORBX_VERSION_TEXT},
                                    {L"Publisher", L"" ORBX_PUBLISHER},
                                    {L"DisplayIcon", Program(installation).wstring() + L",0"},
                                    {L"InstallLocation", installation.folder.wstring()},
                                    {L"UninstallString", Quoted(orbx) + L" unregister"},
                                    {L"QuietUninstallString", Quoted(orbx) + L" unregister --quiet"}});
    if (error) return error;
    // WriteValues has just made the key, so it is only opened here. These numbers are extras for
    // the Apps list, and a failure to write them is not reported.
    Key key(kUninstallKey, false, KEY_SET_VALUE);
    key.set(L"NoModify", 1);
    key.set(L"NoRepair", 1);
    // Windows reads EstimatedSize in kilobytes.
    key.set(L"EstimatedSize", static_cast<DWORD>(FolderKilobytes(installation.folder)));
    return std::nullopt;
}

std::optional<std::string> UnregisterUninstallEntry() { return DeleteTree(kUninstallKey); }

}  // namespace orbx
