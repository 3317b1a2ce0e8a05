#include "analysis/map_readers.h"

namespace orbx {

namespace {

// The value of a key line: from the fixed start position (a line that begins
// with the quoted key, one blank and the quoted value) up to the next double
// quote. A line without that quote gives the rest of the line; a line too
// short to reach the start gives an empty value.
std::string_view ValueAt(std::string_view line, std::size_t start) {
    if (start >= line.size()) return {};
    const std::size_t quote = line.find('"', start);
    return line.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote - start);
}

constexpr std::string_view kSkyKey = "\"sky\"";
constexpr std::string_view kNoiseKey = "\"noise\"";
constexpr std::size_t kSkyValueStart = 7;    // the 8th character
constexpr std::size_t kNoiseValueStart = 9;  // the 10th character

}  // namespace

void ExamineKeyLine(std::string_view line, MapResourceSet& resources) {
    if (resources.sky.empty() && line.find(kSkyKey) != std::string_view::npos)
        resources.sky = std::string(ValueAt(line, kSkyValueStart));
    if (line.find(kNoiseKey) != std::string_view::npos)
        resources.sounds.add(std::string(ValueAt(line, kNoiseValueStart)));
}

}  // namespace orbx
