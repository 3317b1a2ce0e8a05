#pragma once
// The windows a player sees: the package's message, the extraction dialog
// with its overwrite questions and progress, and the closing messages.

#include <windows.h>

#include <span>
#include <string>

#include "zip/payload.h"

namespace orbx::sfx {

// Runs the whole windowed extraction; returns the process exit code.
int RunWindowed(HINSTANCE instance, ByteSource& file, const zip::Payload& payload,
                const std::wstring& startFolder);

}  // namespace orbx::sfx
