#pragma once
// Whether the self-extracting stub will read an archive, asked of the stub's
// own reader before the archive is converted: a program that the stub then
// refuses to extract would be a failure reported as success, with the
// archive already in the trash.

#include <filesystem>
#include <optional>
#include <string>

namespace orbx {

// Why the stub would refuse the archive's directory, as a sentence for the
// user; nothing when it reads it.
std::optional<std::string> StubRefusal(const std::filesystem::path& archive);

}  // namespace orbx
