#pragma once
// The settings file "orbx.ini": sections and keys matched ignoring case,
// values as bytes. Every read and write opens the file afresh, so a reader
// always sees the last write. A write replaces the value where it stands, or
// adds the key at the end of its section, or the section at the end of the
// file; every other line stays byte for byte. The new text goes to a
// temporary file that replaces the old one.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orbx {

inline constexpr const char* kSettingsFileName = "orbx.ini";

// "Unable to write to %s"
class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const std::filesystem::path& path);
};

// "Cannot store %s in orbx.ini: its value %s.": a value that the file could
// not give back as it was written, refused with its key and its fault.
class SettingsValueError : public std::runtime_error {
public:
    SettingsValueError(std::string_view key, std::string_view fault);
};

// Why a value cannot be stored so that reading it gives it back: a line
// break (CR or LF) would end the line and let the rest stand as lines of
// their own (a section, another key), a zero byte ends the text for most
// readers, and blanks at either end are trimmed away when it is read.
// Nothing when the value can be stored.
std::optional<std::string> SettingsValueFault(std::string_view value);

class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}
    // The settings file of a working folder (found ignoring letter case).
    static SettingsFile InFolder(const std::filesystem::path& workingFolder);

    const std::filesystem::path& path() const { return path_; }
    bool exists() const;

    std::string read(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Throws SettingsValueError, leaving the file as it was, when value
    // cannot be stored (SettingsValueFault), and SettingsWriteError when
    // the file cannot be written.
    void write(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::filesystem::path path_;
};

// The text-level operations, exposed for tests and fuzzing.
std::string ReadIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view fallback);
std::string WriteIniValue(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);

}  // namespace orbx
