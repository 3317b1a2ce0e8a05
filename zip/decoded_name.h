#pragma once
// Entry names as Windows sees them: decoded to the UTF-16 name the stub
// gives the file, and compared as Windows compares file names, ignoring
// letter case. Plain C++, so that the check on Linux predicts the stub.

#include <string>
#include <string_view>

namespace orbx::zip {

// The name's UTF-16 units, one to a wchar_t (the stub's own wide strings;
// natively wchar_t is wider and holds them as well): UTF-8 when utf8 is set (each byte of an invalid
// sequence becomes U+FFFD), else code page 437, the zip format's own.
std::wstring DecodeEntryName(std::string_view name, bool utf8);

// One UTF-16 unit in upper case, as Windows folds file names: a letter
// whose upper case is a single unit maps to it; everything else, surrogate
// halves included, stays.
wchar_t UpcaseUnit(wchar_t unit);

// The name as the stub shows it (control characters escaped, see
// ShownName, and decoded as DecodeEntryName decodes it), in UTF-8: what
// orbx verify and the converter print.
std::string DisplayName(std::string_view name, bool utf8);

}  // namespace orbx::zip
