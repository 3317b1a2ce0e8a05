/*
 * Works on a name's raw bytes, so one that is not UTF-8 survives a URL.
 */
#include "platform/window/qt_names.h"

#include <QByteArray>
#include <QFile>

#include "platform/path_bytes.h"

namespace orbx::ui {

bool QtTextReachesName(const QString& text, std::string_view bytes) {
    return QFile::encodeName(text).toStdString() == bytes;
}

std::filesystem::path LocalFileOfUrl(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    // Fully encoded text is plain ASCII, so toLatin1 loses nothing; %FF then decodes to the single
    // byte FF.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return PathFromBytes(QByteArray::fromPercentEncoding(encoded).toStdString());
}

std::vector<std::string> ProgramArgumentBytes(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace orbx::ui
