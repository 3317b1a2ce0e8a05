#pragma once
// Shared pieces of the packaging tests: scratch folders, file helpers,
// independent archive readers, and the tiny program and icon files the
// self-extracting tests need.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/messages.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_dir.h"

namespace orbx::test {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);
// Everything the folder's files take on disk.
std::uint64_t OnDisk(const std::filesystem::path& folder);
// CRC-32 in the listing's form (8 lower-case hex digits).
std::string Crc(const std::string& bytes);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};
CommandResult RunCommand(const std::string& command);
std::string Quote(const std::filesystem::path& path);

struct ZipEntryInfo {
    std::string method;  // "stored" or "deflated"
    std::uint64_t size = 0;
    std::string crc;
};
struct ZipListing {
    bool readable = false;
    std::map<std::string, ZipEntryInfo> entries;
    std::vector<std::string> order;
    std::string commentHex;
};
// Python's zipfile, with a CRC test of every entry.
ZipListing ReadWithPython(const std::filesystem::path& archive);
// `unzip -tq`: true when every entry tests fine.
bool UnzipTestPasses(const std::filesystem::path& archive);

// An archive written by Python's zipfile: name -> contents, deflated.
void WriteZipWithPython(const std::filesystem::path& archive, const std::map<std::string, std::string>& entries,
                        const std::string& comment = "");

// A full disk without a mount: while it lives, this process cannot make any
// file longer than `bytes` (RLIMIT_FSIZE), and a write past that fails with
// EFBIG instead of raising SIGXFSZ. The limit before is restored at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t previous_;
    void (*previousHandler_)(int);
};

// A minimal 32-bit (or 64-bit) program file. With an icon, its ".rsrc" section holds
// the tree type 3 / ID 1 / language 0x409 -> data of imageSize bytes filled
// with 0xAB, at kStubIconPosition.
std::string MakeStub(bool withResources, std::uint32_t imageSize = 744, bool is64Bit = false);
inline constexpr std::uint64_t kStubIconPosition = 0x258;

// An icon file of one image: 6 + 16 + imageSize bytes, the image filled with
// 0xC3 (766 bytes for the 744-byte 16-colour image).
std::string MakeIcon(std::uint32_t imageSize = 744);

}  // namespace orbx::test
