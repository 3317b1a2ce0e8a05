#pragma once
// The [SFX] section of the working folder's "orbx.ini", spelled out once:
// its keys, the words its values use and the defaults while a key is
// missing. The "SFX Options" dialog writes the section and reads it at each
// opening; every conversion reads it again (ApplySfxSettings). Values are
// compared exactly, letter case included.

#include <string_view>

namespace orbx::sfx_keys {

inline constexpr std::string_view kSection = "SFX";

// The keys, in the order the dialog's OK writes them.
inline constexpr std::string_view kCaption = "Caption";
inline constexpr std::string_view kMessage = "Message";
inline constexpr std::string_view kMessageType = "MessageType";
inline constexpr std::string_view kCommandLine = "CommandLine";
inline constexpr std::string_view kOverwriteMode = "OverwriteMode";
inline constexpr std::string_view kIcon = "Icon";

// "Message" and "CommandLine": no message, no command.
inline constexpr std::string_view kNone = "<none>";

// "MessageType": the buttons shown with the message.
inline constexpr std::string_view kOkOnly = "Standard";
inline constexpr std::string_view kOkCancel = "Information";
inline constexpr std::string_view kYesNo = "Confirmation";

// "OverwriteMode".
inline constexpr std::string_view kConfirm = "Confirm";
inline constexpr std::string_view kAlways = "Always";
inline constexpr std::string_view kNever = "Never";

// "Icon": one of these words, or else the path of an icon file.
inline constexpr std::string_view kIconOrbx = "orbx";  // orbx.ico in the working folder
inline constexpr std::string_view kIconStub = "sfx";   // the stub's own icon

// The defaults. The two readers agree on all but the icon: while "Icon" is
// missing the dialog shows "ORBX" chosen, yet a conversion keeps the stub's
// own icon.
inline constexpr std::string_view kDefaultCaption = "Install Dravik Map";
inline constexpr std::string_view kDefaultMessage = kNone;
inline constexpr std::string_view kDefaultMessageType = kOkOnly;
inline constexpr std::string_view kDefaultCommandLine = kNone;
inline constexpr std::string_view kDefaultOverwriteMode = kConfirm;
inline constexpr std::string_view kDialogDefaultIcon = kIconOrbx;
inline constexpr std::string_view kConversionDefaultIcon = kIconStub;

}  // namespace orbx::sfx_keys
