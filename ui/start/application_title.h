#pragma once
// The program's name as its windows show it.

namespace orbx::ui {

// Caption of every message box and of the main window.
inline constexpr const char* kApplicationTitle = "Orbanex v1.4";

}  // namespace orbx::ui
