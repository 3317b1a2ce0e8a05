#pragma once
// The face the platform's own dialogs use, for the windows' standard font.

#include <QString>

namespace orbx::ui {

// On Windows the system's message font (the face of message boxes and
// dialogs, "Segoe UI" on Windows 10); empty where the desktop's default
// font already is that face.
QString SystemMessageFontFamily();

}  // namespace orbx::ui
