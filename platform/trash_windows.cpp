// Windows' own recycle bin: the shell moves the file there silently, with
// undo allowed, as Explorer's Delete does.
#include "platform/trash.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <system_error>

namespace orbx {

TrashOutcome MoveToTrash(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)))
        return {false, file.string() + " is not a file"};
    // The shell wants a full name, and a list that ends in two zeros.
    std::wstring from = std::filesystem::absolute(file, ec).native();
    if (ec) return {false, file.string() + ": " + ec.message()};
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NO_UI;
    const int failure = ::SHFileOperationW(&operation);
    if (failure != 0 || operation.fAnyOperationsAborted)
        return {false, "the recycle bin refused " + file.string() + " (error " + std::to_string(failure) + ")"};
    // Where a drive has no recycle bin the shell deletes outright; that file
    // cannot be had back, which the caller must hear.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {false, "the recycle bin refused " + file.string()};
    return {true, {}};
}

TrashOutcome MoveToTrashIn(const std::filesystem::path& file, const TrashPlaces&) { return MoveToTrash(file); }

}  // namespace orbx
