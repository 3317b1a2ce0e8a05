/*
 * Gives the packaging tests their files, archives and checks on them. Archives are made and read
 * back by python3 and unzip, each started through RunCommand, with paths passed through Quote so
 * the shell takes them as single words. Program and icon images are built in zero-filled strings,
 * where only the non-zero fields are written at fixed offsets. FileSizeLimit changes state of the
 * whole process and holds the old values until it is destroyed.
 */
#include "support.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <sys/resource.h>
#include <zlib.h>

#include <csignal>

#include "common/byte_reader.h"
#include "common/file.h"

namespace orbx::test {

namespace fs = std::filesystem;

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("getrlimit failed");
    previous_ = limit.rlim_cur;
    // Ignored before the limit drops, because the default action of SIGXFSZ ends the process;
    // ignored, the write fails with an error the test can see.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise the
    // soft one again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previous_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Last, so that the low limit is never in force together with the default signal action.
    std::signal(SIGXFSZ, previousHandler_);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Looks at direct children only, since the iterator does not descend; an item without facts adds
// nothing.
std::uint64_t OnDisk(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& item : fs::directory_iterator(folder))
        if (const auto facts = FactsOf(item.path(), false)) total += facts->onDisk;
    return total;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quote(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.string()) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// Reads to the end of the output before pclose, so a talkative command cannot block on a full
// pipe. If the pipe cannot be opened, the result keeps exit code -1 and no output.
CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Crc(const std::string& bytes) {
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char text[16];
    // Padded with zeros to eight digits: 0x1a2b gives 00001a2b, and empty input gives 00000000.
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    return text;
}

// Expects tab-separated lines: two fields for the comment, four for an entry (name, method, size,
// CRC). Lines with other field counts are skipped, which lets error text mixed into the output
// pass. An empty last field is not pushed, so an empty comment leaves commentHex empty.
ZipListing ReadWithPython(const fs::path& archive) {
    ZipListing listing;
    const auto result = RunCommand(std::string("python3 ") + Quote(ORBX_READ_ZIP_SCRIPT) + " " + Quote(archive));
    listing.readable = result.exitCode == 0;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "comment") {
            listing.commentHex = fields[1];
        } else if (fields.size() == 4) {
            listing.entries[fields[0]] = {fields[1], std::stoull(fields[2]), fields[3]};
            // The map sorts by name and keeps one entry per name; this list keeps the order of the
            // lines and repeats.
            listing.order.push_back(fields[0]);
        }
    }
    return listing;
}

// Also false when unzip is not installed, as the shell then exits with 127.
bool UnzipTestPasses(const fs::path& archive) { return RunCommand("unzip -tq " + Quote(archive)).exitCode == 0; }

void WriteZipWithPython(const fs::path& archive, const std::map<std::string, std::string>& entries,
                        const std::string& comment) {
    TempDir dir;
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
    int i = 0;
    for (const auto& [name, contents] : entries) {
        // Contents go into files named 0, 1, 2 and so on, so an entry name with slashes needs no
        // folders here; the real name is given to z.write separately.
        const fs::path file = dir / std::to_string(i++);
        WriteBytes(file, contents);
        script += "z.write(" + Quote(file) + ", " + Quote(name) + ")\n";
    }
    script += "z.comment=open(" + Quote(dir / "comment") + ",'rb').read()\nz.close()\n";
    WriteBytes(dir / "comment", comment);
    WriteBytes(dir / "make.py", script);
    const auto result = RunCommand("python3 " + Quote(dir / "make.py") + " " + Quote(archive));
    if (result.exitCode != 0) throw std::runtime_error("python zipfile failed: " + result.output);
}

namespace {

// Overwrites bytes in place and never grows the string, so the whole field must already lie inside
// it.
void Put16(std::string& s, std::size_t at, std::uint16_t v) { PutU16(reinterpret_cast<std::byte*>(&s[at]), v); }
void Put32(std::string& s, std::size_t at, std::uint32_t v) { PutU32(reinterpret_cast<std::byte*>(&s[at]), v); }

}  // namespace

std::string MakeStub(bool withResources, std::uint32_t imageSize, bool is64Bit) {
    // Headers in the first 0x200 bytes, one section of 0x400 raw bytes after.
    std::string file(0x200 + 0x400, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    const std::size_t pe = 0x40;
    Put32(file, 0x3C, pe);
    // The length is given because a plain literal would end at the first zero; replacing four
    // bytes by two would shift everything after them.
    file.replace(pe, 4, std::string("PE\0\0", 4));
    Put16(file, pe + 4, is64Bit ? 0x8664 : 0x14C);
    Put16(file, pe + 6, 1);  // one section
    // The optional header: 16 data directories after 96 bytes of fields
    // (PE32) or 112 (PE32+).
    const std::size_t optional = pe + 24;
    // For PE32 the directories start at 0xB8 and the section header at 0x138; for PE32+ at 0xC8
    // and 0x148. Both fit well below 0x200.
    const std::size_t directories = optional + (is64Bit ? 112 : 96);
    Put16(file, pe + 20, static_cast<std::uint16_t>(directories + 16 * 8 - optional));
    Put16(file, optional, is64Bit ? 0x20B : 0x10B);
    Put32(file, directories - 4, 16);
    const std::size_t section = directories + 16 * 8;
    const std::uint32_t va = 0x1000;
    file.replace(section, 8, std::string(withResources ? ".rsrc\0\0\0" : ".text\0\0\0", 8));
    Put32(file, section + 8, 0x400);
    Put32(file, section + 12, va);
    Put32(file, section + 16, 0x400);
    Put32(file, section + 20, 0x200);
    if (!withResources) return file;

    Put32(file, directories + 16, va);  // resource directory, data directory 2
    Put32(file, directories + 20, 0x400);
    // Each directory is 16 bytes plus one 8-byte entry, 0x18 in all, which gives the offsets 0x18,
    // 0x30 and 0x48; the 16-byte data entry then ends at 0x58. Tree offsets count from here, with
    // the high bit marking a subdirectory, while the data entry holds an address based on va.
    const std::size_t root = 0x200;
    // Level 1: one ID entry, type 3 -> directory at 0x18.
    Put16(file, root + 14, 1);
    Put32(file, root + 16, 3);
    Put32(file, root + 20, 0x80000000u | 0x18);
    // Level 2: ID 1 -> directory at 0x30.
    Put16(file, root + 0x18 + 14, 1);
    Put32(file, root + 0x18 + 16, 1);
    Put32(file, root + 0x18 + 20, 0x80000000u | 0x30);
    // Level 3: language 0x409 -> data entry at 0x48.
    Put16(file, root + 0x30 + 14, 1);
    Put32(file, root + 0x30 + 16, 0x409);
    Put32(file, root + 0x30 + 20, 0x48);
    // The data entry: the image at 0x58 of the section.
    Put32(file, root + 0x48, va + 0x58);
    Put32(file, root + 0x48 + 4, imageSize);
    // The fill starts at file offset 0x258, which kStubIconPosition must match, and ends at 0x340
    // of the section, within its 0x400 bytes.
    for (std::size_t i = 0; i < 744; ++i) file[root + 0x58 + i] = static_cast<char>(0xAB);
    return file;
}

// A 6-byte header and one 16-byte directory entry put the image at offset 22. The default 744
// bytes are what a 32x32 image at 4 bits takes: 40 header, 64 palette, 512 pixels and 128 mask.
std::string MakeIcon(std::uint32_t imageSize) {
    std::string icon(6 + 16 + imageSize, '\0');
    Put16(icon, 2, 1);
    Put16(icon, 4, 1);
    icon[6] = 32;
    icon[7] = 32;
    icon[8] = 16;
    Put16(icon, 10, 1);
    Put16(icon, 12, 4);
    Put32(icon, 14, imageSize);
    Put32(icon, 18, 22);
    for (std::size_t i = 22; i < icon.size(); ++i) icon[i] = static_cast<char>(0xC3);
    return icon;
}

}  // namespace orbx::test
