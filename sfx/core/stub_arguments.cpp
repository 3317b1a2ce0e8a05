#include "sfx/core/stub_arguments.h"

#include "zip/decoded_name.h"

namespace orbx::sfx {

namespace {

// Folded one UTF-16 unit at a time, as Windows compares switches.
bool SameSwitch(const std::wstring& arg, const wchar_t* name) {
    std::size_t i = 0;
    for (; i < arg.size() && name[i] != L'\0'; ++i)
        if (zip::UpcaseUnit(arg[i]) != zip::UpcaseUnit(name[i])) return false;
    return i == arg.size() && name[i] == L'\0';
}

bool IsOverwriteSwitch(const std::wstring& arg) {
    return SameSwitch(arg, L"/overwrite:yes") || SameSwitch(arg, L"/overwrite:no");
}

}  // namespace

StubArguments ParseStubArguments(const std::vector<std::wstring>& args) {
    StubArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (SameSwitch(arg, L"/?") || SameSwitch(arg, L"/help") || SameSwitch(arg, L"-h") ||
            SameSwitch(arg, L"--help")) {
            parsed.usage = true;
        } else if (SameSwitch(arg, L"/auto")) {
            parsed.automatic = true;
            // "/auto /overwrite:no" forgot the folder; it is no folder name.
            if (i + 1 >= args.size() || args[i + 1].empty() || IsOverwriteSwitch(args[i + 1]) ||
                SameSwitch(args[i + 1], L"/run"))
                parsed.error = L"/auto needs the folder to extract into.";
            else
                parsed.folder = args[++i];
        } else if (SameSwitch(arg, L"/run")) {
            parsed.run = true;
        } else if (IsOverwriteSwitch(arg)) {
            parsed.overwrite = SameSwitch(arg, L"/overwrite:yes") ? zip::ExtractOverwrite::Always : zip::ExtractOverwrite::Never;
        } else {
            parsed.error = L"Unknown switch: " + arg;
        }
    }
    if (parsed.error.empty() && parsed.overwrite && !parsed.automatic)
        parsed.error = L"/overwrite works only with /auto.";
    if (parsed.error.empty() && parsed.run && !parsed.automatic) parsed.error = L"/run works only with /auto.";
    return parsed;
}

}  // namespace orbx::sfx
