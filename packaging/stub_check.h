#pragma once
// Whether the self-extracting stub will read an archive, asked of the stub's
// own reader before the archive is converted: a program that the stub then
// refuses to extract would be a failure reported as success, with the
// archive already in the trash.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orbx {

// Why the stub would refuse the archive's directory, or which of its
// entries it would not write in full (an unsafe name, one that Windows
// takes for an earlier entry's file or folder, damaged or encrypted data,
// a method it cannot extract), as a sentence for the user; nothing when it
// would extract every entry. Every entry's data is read; pump, when given,
// runs as it is.
std::optional<std::string> StubRefusal(const std::filesystem::path& archive, const std::function<void()>& pump = {});

}  // namespace orbx
