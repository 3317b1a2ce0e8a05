/*
 * Passes names between Qt's UTF-16 and the program's WTF-8 bytes, whatever the ANSI code page.
 */
#include "platform/window/qt_names.h"

#include <optional>

#include <QCoreApplication>
#include <QStringList>

#include "platform/path_bytes.h"

namespace orbx::ui {

bool QtTextReachesName(const QString& text, std::string_view bytes) {
    // Bytes that do not decode give no name, and so no match.
    const std::optional<std::u16string> name = Utf16FromWtf8(bytes);
    return name && QString::fromStdU16String(*name) == text;
}

std::filesystem::path LocalFileOfUrl(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    // Qt writes the path with forward slashes; make_preferred turns C:/maps/a.wav into
    // C:\maps\a.wav.
    return PathFromBytes(Wtf8FromUtf16(url.toLocalFile().toStdU16String())).make_preferred();
}

std::vector<std::string> ProgramArgumentBytes(int, char**) {
    std::vector<std::string> args;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i) args.push_back(Wtf8FromUtf16(given[i].toStdU16String()));
    return args;
}

}  // namespace orbx::ui
