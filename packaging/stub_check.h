#pragma once
// Whether the self-extracting stub will read an archive, asked of the stub's
// own reader before the archive is converted: a program that the stub then
// refuses to extract would be a failure reported as success, with the
// archive already in the trash.

#include <filesystem>
#include <optional>
#include <string>

namespace orbx {

// Why the stub would refuse the archive's directory, or which of its
// entries it would refuse to write (an unsafe name, or one that Windows
// takes for an earlier entry's file or folder), as a sentence for the user;
// nothing when it would extract every entry.
std::optional<std::string> StubRefusal(const std::filesystem::path& archive);

}  // namespace orbx
