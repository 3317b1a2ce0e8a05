// Windows' own recycle bin: the shell moves the file there silently, with
// undo allowed, as Explorer's Delete does.
#include "packaging/trash.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <system_error>

namespace orbx {

bool MoveToTrash(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return false;
    // The shell wants a full name, and a list that ends in two zeros.
    std::wstring from = std::filesystem::absolute(file, ec).native();
    if (ec) return false;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NO_UI;
    if (::SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted) return false;
    // Without a recycle bin on that drive the shell deletes outright; the
    // caller was promised a file it can get back, so check it went.
    return !std::filesystem::exists(std::filesystem::symlink_status(file, ec));
}

}  // namespace orbx
