/*
 * Writes the selected entries of an archive below a folder and reports to an ExtractHost on the
 * way. ExtractAll plans the names of the whole archive first, then takes the entries in order: it
 * settles the name, creates the folders, decides about an existing file, and unpacks through a
 * FileSink into a temporary file that is renamed at the end. One byte counter, shared by the loop
 * and the sink, feeds the progress display; entries that are refused, skipped or fail while being
 * written add their full size too. A host that returns false from progress ends the whole run.
 */
#include "sfx/win/extract.h"

#include <windows.h>

#include "zip/entry_plan.h"
#include "sfx/win/winutil.h"

namespace orbx::sfx {
namespace {

// The backslash is added before comparing so that "C:\Games2\a" does not count as below
// "C:\Games". Case is ignored, as Windows file names do. The folder must not be empty, and a path
// equal to the folder itself gives false.
bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
    std::wstring prefix = folder;
    if (prefix.back() != L'\\') prefix += L'\\';
    return path.size() > prefix.size() &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// Creates each folder of relative below base. A junction or link in the
// way could lead outside base, so none is followed.
bool CreateFoldersBelow(const std::wstring& base, const std::wstring& relative, std::wstring* error) {
    // Base itself is not created and must exist. For "main\maps" the loop makes base\main and then
    // base\main\maps.
    std::wstring path = base;
    std::size_t begin = 0;
    while (begin < relative.size()) {
        std::size_t end = relative.find(L'\\', begin);
        if (end == std::wstring::npos) end = relative.size();
        path += L'\\';
        path.append(relative, begin, end - begin);
        begin = end + 1;
        if (!CreateDirectoryW(LongPath(path).c_str(), nullptr)) {
            // Saved at once, because the attribute query below replaces the last error.
            const DWORD code = GetLastError();
            const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
            if (code != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES) {
                *error = L"cannot create the folder " + path + L": " + LastErrorText(code);
                return false;
            }
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                *error = L"a file is in the way of the folder " + path;
                return false;
            }
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                *error = L"the folder " + path + L" is a link, which is not followed";
                return false;
            }
        }
    }
    return true;
}

// Passes unpacked data to the open file and counts it. ExtractEntry reports either kind of refusal
// as Stopped, so error and cancelled are kept for ExtractAll to tell a failed write from a
// cancelled run. The handle stays the caller's to close.
class FileSink : public zip::ByteSink {
public:
    FileSink(HANDLE file, ExtractHost& host, std::uint64_t& done, std::uint64_t total)
        : file_(file), host_(host), done_(done), total_(total) {}

    bool write(std::span<const std::byte> chunk) override {
        DWORD written = 0;
        // WriteFile takes a 32-bit size, so a chunk must be smaller than 4 GiB. A short write
        // counts as a failure.
        if (!WriteFile(file_, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) ||
            written != chunk.size()) {
            error = LastErrorText(GetLastError());
            return false;
        }
        done_ += chunk.size();
        if (!host_.progress(done_, total_)) {
            cancelled = true;
            return false;
        }
        return true;
    }

    std::wstring error;
    bool cancelled = false;

private:
    HANDLE file_;
    ExtractHost& host_;
    // Refers to ExtractAll's own counter, so progress runs on from one entry to the next.
    std::uint64_t& done_;
    std::uint64_t total_;
};

// A new, empty file of a name nobody has in folder, for the entry's data
// to be written beside its final name. GetTempFileName would do, but for
// its limit of 260 characters; the names here may be much longer.
HANDLE CreateTemporaryIn(const std::wstring& folder, std::wstring& temporary) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    // Each failed attempt moves the seed on to another name; after 64 names already taken it gives
    // up.
    for (int attempt = 0; attempt < 64; ++attempt, seed = seed * 1103515245u + 12345u) {
        std::wstring name = L"~sfx";
        // Eight hex digits, highest first: a seed of 0x0012ABCD gives "~sfx0012ABCD.tmp".
        for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(seed >> shift) & 0xF];
        temporary = LongPath(folder + L'\\' + name + L".tmp");
        // CREATE_NEW tests and creates in one step, so a file made by someone else in between is
        // never opened. Any error other than an existing name ends the search at once, since
        // another name would not help, and the caller reads it with GetLastError.
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// ZIP stores local time in DOS form, while the file system wants UTC. A date that cannot be
// converted, such as month 0, leaves the file's time alone.
void SetModificationTime(HANDLE file, const zip::ZipEntry& entry) {
    FILETIME local{}, utc{};
    if (DosDateTimeToFileTime(entry.dosDate, entry.dosTime, &local) && LocalFileTimeToFileTime(&local, &utc))
        SetFileTime(file, nullptr, nullptr, &utc);
}

}  // namespace

// Adds up the sizes the directory declares, before anything is unpacked. The selection needs one
// element for each entry of the archive.
std::uint64_t ExtractedSize(const zip::ZipArchive& archive, const std::vector<bool>& selected) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < archive.entries.size(); ++i)
        if (selected[i] && !archive.entries[i].isDirectory()) total += archive.entries[i].size;
    return total;
}

// The mode is a copy, so an answer "to all" changes it for the rest of this run only. Folder
// should be a full path, as the unpacked paths are compared with it after FullPath.
ExtractCounts ExtractAll(ByteSource& file, const zip::ZipArchive& archive,
                         const std::vector<bool>& selected, const std::wstring& folder, zip::ExtractOverwrite mode,
                         ExtractHost& host) {
    ExtractCounts counts;
    const std::uint64_t total = ExtractedSize(archive, selected);
    std::uint64_t done = 0;
    // Planned over the whole archive, not just the selection, so that plan[i] belongs to
    // entries[i] and a clash can point to an earlier entry by index.
    const std::vector<zip::PlannedEntry> plan = zip::PlanEntries(archive.entries, folder.size());

    for (std::size_t i = 0; i < archive.entries.size() && !counts.cancelled; ++i) {
        if (!selected[i]) continue;
        const zip::ZipEntry& entry = archive.entries[i];
        const std::wstring shown = ShowEntryName(entry.name, entry.utf8);
        host.starting(shown);
        // Reports one outcome and counts it, so it may run at most once for an entry.
        auto finish = [&](Outcome outcome, const std::wstring& detail) {
            host.finished(outcome, shown, detail);
            switch (outcome) {
                case Outcome::Extracted: ++counts.extracted; break;
                case Outcome::Skipped: ++counts.skipped; break;
                case Outcome::Refused: ++counts.refused; break;
                case Outcome::Failed: ++counts.failed; break;
            }
        };

        const zip::CheckedName& checked = plan[i].name;
        if (checked.verdict == zip::NameVerdict::Refused) {
            std::wstring reason = FromAnsi(checked.reason);
            if (plan[i].clash != zip::Clash::None) {
                const zip::ZipEntry& earlier = archive.entries[plan[i].earlier];
                reason += L" \"" + ShowEntryName(earlier.name, earlier.utf8) + L"\"";
            }
            if (!entry.isDirectory()) done += entry.size;  // counted in the total, so the bar still fills
            finish(Outcome::Refused, reason);
            continue;
        }
        // "./" names the chosen folder, which exists by now.
        if (checked.verdict == zip::NameVerdict::Directory && checked.relative.empty()) continue;
        const std::wstring relative = FromEntryName(checked.relative, entry.utf8);
        const std::wstring target = folder + L'\\' + relative;
        // The name checks should make this impossible; it guards against a
        // conversion of the name that brings in a separator after them.
        if (relative.empty() || !StartsWithFolder(FullPath(target), folder)) {
            finish(Outcome::Refused, L"the name leads outside the folder");
            continue;
        }

        std::wstring error;
        // Only a failure is reported for a folder; one that was made or already exists gets no
        // finished call and no count.
        if (checked.verdict == zip::NameVerdict::Directory) {
            if (!CreateFoldersBelow(folder, relative, &error)) finish(Outcome::Failed, error);
            continue;
        }
        // An archive need not list its folders, and the user may not have selected them, so the
        // file's parents are created here.
        const std::size_t slash = relative.find_last_of(L'\\');
        if (slash != std::wstring::npos && !CreateFoldersBelow(folder, relative.substr(0, slash), &error)) {
            finish(Outcome::Failed, error);
            continue;
        }

        const DWORD existing = GetFileAttributesW(LongPath(target).c_str());
        bool replace = false;
        if (existing != INVALID_FILE_ATTRIBUTES) {
            // A folder is never replaced by a file, whatever the overwrite mode.
            if (existing & FILE_ATTRIBUTE_DIRECTORY) {
                finish(Outcome::Failed, L"a folder of that name exists");
                continue;
            }
            if (mode == zip::ExtractOverwrite::Confirm) {
                // Yes and No settle this file alone. The answers for all change the mode, and the
                // test after the switch then turns Always into a replacement of this file as well.
                switch (host.askOverwrite(folder + L'\\' + ShowEntryName(checked.relative, entry.utf8))) {
                    case OverwriteAnswer::Yes: replace = true; break;
                    case OverwriteAnswer::No: break;
                    case OverwriteAnswer::YesToAll: mode = zip::ExtractOverwrite::Always; break;
                    case OverwriteAnswer::NoToAll: mode = zip::ExtractOverwrite::Never; break;
                }
            }
            if (mode == zip::ExtractOverwrite::Always) replace = true;
            if (!replace) {
                done += entry.size;
                finish(Outcome::Skipped, L"it exists already");
                continue;
            }
        }

        // Write beside the target under a temporary name and rename at the
        // end, so a failed or cancelled file never leaves half its bytes.
        const std::wstring parent = slash == std::wstring::npos ? folder : folder + L'\\' + relative.substr(0, slash);
        std::wstring temporary;
        HANDLE out = CreateTemporaryIn(parent, temporary);
        if (out == INVALID_HANDLE_VALUE) {
            finish(Outcome::Failed, L"cannot create a file in " + parent + L": " + LastErrorText(GetLastError()));
            continue;
        }
        // The sink may have counted part of a failing file. With 1000 bytes done, an entry of 500
        // that breaks off after 200 leaves 1200, which is set to 1500 below so the bar stays in
        // step.
        const std::uint64_t doneBefore = done;
        FileSink sink(out, host, done, total);
        const zip::ExtractResult result = zip::ExtractEntry(file, entry, sink);
        // Set after the last write, which would otherwise change the time again, and while the
        // handle is still open.
        if (result.status == zip::ExtractStatus::Ok) SetModificationTime(out, entry);
        // The file was opened without sharing, so it has to be closed before it can be renamed or
        // deleted. The result is kept because closing may fail too.
        const bool closed = CloseHandle(out);
        bool ok = false;
        // Stopped has two causes, told apart by the sink. A cancelled file is also reported and
        // counted as Failed, and the loop condition then ends the run.
        if (result.status == zip::ExtractStatus::Stopped && sink.cancelled) {
            counts.cancelled = true;
            error = L"cancelled";
        } else if (result.status == zip::ExtractStatus::Stopped) {
            error = L"cannot write: " + sink.error;
        } else if (result.status != zip::ExtractStatus::Ok) {
            error = FromAnsi(result.message);
        } else if (!closed) {
            error = L"cannot write: " + LastErrorText(GetLastError());
        } else {
            // A read-only file cannot be replaced by MoveFileExW, so that attribute is cleared
            // first. Replace is only set when the target was found, so existing holds real
            // attributes here.
            if (replace) SetFileAttributesW(LongPath(target).c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
            // Without the replace flag, the rename fails if a file of that name has appeared since
            // the check, rather than overwriting it.
            ok = MoveFileExW(temporary.c_str(), LongPath(target).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0);
            if (!ok) error = L"cannot rename the finished file: " + LastErrorText(GetLastError());
        }
        if (ok) {
            finish(Outcome::Extracted, {});
        } else {
            DeleteFileW(temporary.c_str());
            done = doneBefore + entry.size;
            finish(Outcome::Failed, error);
        }
    }
    return counts;
}

// The folder may not exist yet, so this climbs to the nearest parent that answers:
// "C:\Games\Dravik", then "C:\Games\", then "C:\". If none does, it returns the largest value, so
// that an unknown amount does not look like a full disk.
std::uint64_t FreeSpace(const std::wstring& path) {
    std::wstring probe = path;
    for (;;) {
        ULARGE_INTEGER available{};
        if (GetDiskFreeSpaceExW(probe.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
        // Without this, the search below would find the same trailing backslash again and the loop
        // would never end.
        if (!probe.empty() && probe.back() == L'\\') probe.pop_back();
        const std::size_t slash = probe.find_last_of(L'\\');
        if (slash == std::wstring::npos) return UINT64_MAX;
        probe.resize(slash + 1);  // a parent, with the backslash a drive's root needs
    }
}

}  // namespace orbx::sfx
