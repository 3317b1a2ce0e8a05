#pragma once
// How names pass between Qt and this system: Qt encodes a text name as
// UTF-8 bytes on Linux, and hands Windows the UTF-16 text as it is; the
// program's own names are bytes (platform/path_bytes.h).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QUrl>

namespace orbx::ui {

// Whether Qt's file functions, given text, reach the file named bytes.
bool QtTextReachesName(const QString& text, std::string_view bytes);

// The local file a URL names, as the program's bytes: on Linux the file
// manager percent-encodes the name's bytes, which need not be UTF-8; on
// Windows the name is UTF-16, which Qt's own path of the URL carries whole
// (a drive, a share's host). Empty for a URL that is no local file.
std::filesystem::path LocalFileOfUrl(const QUrl& url);

// The window program's arguments after its name, as the program's bytes.
// Windows gives argv in the ANSI code page, which cannot name every file;
// there the application object, which must exist, has them as the UTF-16
// they were given in.
std::vector<std::string> ProgramArgumentBytes(int argc, char** argv);

}  // namespace orbx::ui
