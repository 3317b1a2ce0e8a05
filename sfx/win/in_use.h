#pragma once
// Files that another program holds open, such as a program that is running
// (Orbanex.exe while Orbanex runs): replacing them fails, and extracting
// around them would leave a mix of old and new files. So before anything is
// written, the files that would be replaced are looked at, and the user
// closes what holds them, or nothing is extracted.

#include <string>
#include <vector>

#include "zip/zip_reader.h"

namespace orbx::sfx {

// Whether the file exists and another program holds it so that it cannot
// be replaced now.
bool FileInUse(const std::wstring& path);

// The first file in folder that one of the selected entries would replace
// and that is in use, or empty when there is none.
std::wstring FirstReplacedFileInUse(const zip::ZipArchive& archive, const std::vector<bool>& selected,
                                    const std::wstring& folder);

}  // namespace orbx::sfx
