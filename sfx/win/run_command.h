#pragma once
// Starts the package's command line after extracting, through the shell,
// so that a document names the program that opens it.

#include <windows.h>

#include <string>

#include "sfx/core/command_line.h"

namespace orbx::sfx {

// Starts run in folder. With wait, waits for it to end and gives its exit
// code. False, with the reason in error, when it cannot be started.
bool StartCommand(const ExpandedCommand<wchar_t>& run, const std::wstring& folder, bool wait, DWORD* exitCode,
                  std::wstring* error);

}  // namespace orbx::sfx
