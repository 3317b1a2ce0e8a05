#pragma once
// File names are bytes. The windows decode a name only to show it, and must
// get the same bytes back when the shown text is used as a name again, even
// when the name is not valid UTF-8 (a Latin-1 "caf\xe9.bsp" from an old
// archive). Qt's own file-name codec turns such bytes into U+FFFD, so this
// pair escapes each byte that is not part of valid UTF-8 as the lone
// surrogate U+DC80..U+DCFF and turns it back into that byte. On Windows the
// bytes are the UTF-8 (WTF-8) form of the UTF-16 name, so a name shows as
// itself; only a name holding an unpaired surrogate, which Windows allows
// and UTF-8 cannot carry, shows its three bytes escaped.

#include <optional>
#include <string>
#include <string_view>

#include <QChar>
#include <QString>

namespace orbx::ui {

// The name as text to show; invalid bytes become lone surrogates.
QString NameToText(std::string_view bytes);

// The bytes of a name shown as text: the exact inverse of NameToText.
std::string TextToName(const QString& text);

// Whether Qt's file functions, given text, reach the file named bytes: not
// so for a name whose text holds escapes.
bool TextNamesFile(const QString& text, std::string_view bytes);

// The path a "file://" URL names, as bytes ("%xx" escapes decoded, so a
// name that is not UTF-8 survives): "file:///home/a%20b" and
// "file://localhost/home/a%20b" give "/home/a b"; on Windows
// "file:///C:/a%20b" gives "C:/a b". Nothing for text that is not a local
// file URL, or whose path would hold a NUL.
std::optional<std::string> FileUrlPath(const QString& text);

// Whether c separates folders in a typed path: '/', and on Windows '\' too.
bool IsSeparator(QChar c);
// Where the last separator in text is; -1 when there is none.
qsizetype LastSeparator(const QString& text);

}  // namespace orbx::ui
