/*
 * Hands one expanded command to the shell and, when asked, waits for its process and passes on the
 * exit code.
 */
#include "sfx/win/run_command.h"

#include <shellapi.h>

#include "sfx/win/winutil.h"

namespace orbx::sfx {

bool StartCommand(const ExpandedCommand<wchar_t>& run, const std::wstring& folder, bool wait, DWORD* exitCode,
                  std::wstring* error) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC completes the start before the call returns, as the stub may exit right afterwards.
    // NO_UI leaves reporting errors to the caller.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (wait ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpFile = run.program.c_str();
    info.lpParameters = run.arguments.empty() ? nullptr : run.arguments.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        *error = L"Cannot run " + run.program + L": " + LastErrorText(GetLastError());
        return false;
    }
    // Even a successful start may give no process, as when a running program takes over the
    // document; the exit code is then 0.
    if (wait && info.hProcess) {
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        if (exitCode) *exitCode = code;
        CloseHandle(info.hProcess);
    } else if (exitCode) {
        *exitCode = 0;
    }
    return true;
}

}  // namespace orbx::sfx
