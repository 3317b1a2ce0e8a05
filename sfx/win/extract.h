#pragma once
// Writes the archive's entries below one folder. The windows and the
// unattended mode share this; they differ only in their ExtractHost.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zip/sfx_header.h"
#include "zip/zip_reader.h"

namespace orbx::sfx {

enum class OverwriteAnswer { Yes, No, YesToAll, NoToAll };
enum class Outcome { Extracted, Skipped, Refused, Failed };

class ExtractHost {
public:
    virtual ~ExtractHost() = default;
    // Asked in Confirm mode for each file that exists already.
    virtual OverwriteAnswer askOverwrite(const std::wstring& path) = 0;
    virtual void starting(const std::wstring& name) = 0;
    virtual void finished(Outcome outcome, const std::wstring& name, const std::wstring& detail) = 0;
    // Called after every chunk written; false cancels the extraction.
    virtual bool progress(std::uint64_t done, std::uint64_t total) = 0;
};

struct ExtractCounts {
    int extracted = 0;
    int skipped = 0;
    int refused = 0;
    int failed = 0;
    bool cancelled = false;
    bool clean() const { return refused == 0 && failed == 0 && !cancelled; }
};

// Bytes the selected file entries take once extracted.
std::uint64_t ExtractedSize(const zip::ZipArchive& archive, const std::vector<bool>& selected);

// folder must be a full path (see FullPath) that exists. selected has one
// flag per entry.
ExtractCounts ExtractAll(ByteSource& file, const zip::ZipArchive& archive,
                         const std::vector<bool>& selected, const std::wstring& folder, zip::ExtractOverwrite mode,
                         ExtractHost& host);

// Free bytes on the drive that holds path (or its nearest existing parent),
// or UINT64_MAX when that cannot be found out.
std::uint64_t FreeSpace(const std::wstring& path);

}  // namespace orbx::sfx
