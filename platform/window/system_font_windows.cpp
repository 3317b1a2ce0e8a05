#include "platform/window/system_font.h"

#include <windows.h>

namespace orbx::ui {

QString SystemMessageFontFamily() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return {};
    return QString::fromWCharArray(metrics.lfMessageFont.lfFaceName);
}

}  // namespace orbx::ui
