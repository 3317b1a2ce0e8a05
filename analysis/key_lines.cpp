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
    // One walk over the line's double quotes finds both keys.
    bool sky = false, noise = false;
    for (std::size_t quote = line.find('"'); quote != std::string_view::npos; quote = line.find('"', quote + 1)) {
        const std::string_view rest = line.substr(quote);
        sky = sky || rest.starts_with(kSkyKey);
        noise = noise || rest.starts_with(kNoiseKey);
    }
    if (sky && resources.sky.empty()) resources.sky = std::string(ValueAt(line, kSkyValueStart));
    if (noise) resources.sounds.add(ValueAt(line, kNoiseValueStart));
}

}  // namespace orbx
