#include "platform/window/system_font.h"

namespace orbx::ui {

// The desktop's default font is its dialogs' face already.
QString SystemMessageFontFamily() { return {}; }

}  // namespace orbx::ui
