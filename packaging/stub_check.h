#pragma once
// Whether the self-extracting stub will read an archive, asked of the stub's
// own reader before the archive is converted: a program that the stub then
// refuses to extract would be a failure reported as success, with the
// archive already in the trash.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "zip/zip_reader.h"

namespace orbx {

// The archive's directory as the stub reads it, once for the check and the
// conversion; when it cannot be read, why, as a sentence for the user.
struct StubReading {
    std::optional<zip::ZipArchive> archive;
    std::string refusal;
    bool dataAfterEnd = false;  // see HasDataAfterEnd
};
StubReading ReadAsStub(const std::filesystem::path& archive);

// Why the stub would refuse the archive's directory, or which of its
// entries it would not write in full (an unsafe name, one that Windows
// takes for an earlier entry's file or folder, damaged or encrypted data,
// a method it cannot extract), as a sentence for the user; nothing when it
// would extract every entry. Every entry's data is read; pump, when given,
// runs as it is.
std::optional<std::string> StubRefusal(const std::filesystem::path& archive, const zip::ZipArchive& read,
                                       const std::function<void()>& pump = {});
// The same, reading the directory first.
std::optional<std::string> StubRefusal(const std::filesystem::path& archive, const std::function<void()>& pump = {});

}  // namespace orbx
