#include "analysis/map_readers.h"

#include <algorithm>
#include <functional>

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

void ExamineKeyLine(std::string_view line, MapResourceSet& resources, std::size_t lineNumber) {
    // One walk over the line's double quotes finds both keys.
    bool sky = false, noise = false;
    for (std::size_t quote = line.find('"'); quote != std::string_view::npos; quote = line.find('"', quote + 1)) {
        const std::string_view rest = line.substr(quote);
        sky = sky || rest.starts_with(kSkyKey);
        noise = noise || rest.starts_with(kNoiseKey);
    }
    if (sky && resources.sky.empty()) resources.sky = std::string(ValueAt(line, kSkyValueStart));
    if (noise) {
        const std::string_view sound = ValueAt(line, kNoiseValueStart);
        if (resources.sounds.add(sound)) resources.places.noteLine(resources.places.sounds, sound, lineNumber);
    }
}

void ExamineKeyLines(std::string_view text, MapResourceSet& resources) {
    // Entity text is mostly lines without either key: jump from one key to
    // the next instead of walking every line, and examine each line that
    // holds a key once, in line order.
    static const std::boyer_moore_horspool_searcher skySearch(kSkyKey.begin(), kSkyKey.end());
    static const std::boyer_moore_horspool_searcher noiseSearch(kNoiseKey.begin(), kNoiseKey.end());
    auto next = [&](const auto& searcher, std::size_t from) {
        const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), searcher);
        return static_cast<std::size_t>(it - text.begin());
    };
    const std::size_t end = text.size();
    std::size_t sky = next(skySearch, 0), noise = next(noiseSearch, 0);
    // Line numbers are counted only for a scan that tells where things are.
    std::size_t lineNumber = 1, countedTo = 0;
    while (sky < end || noise < end) {
        const std::size_t hit = std::min(sky, noise);
        const std::size_t lineStart = hit == 0 ? 0 : text.rfind('\n', hit - 1) + 1;  // npos + 1 is 0
        std::size_t lineEnd = text.find('\n', hit);
        if (lineEnd == std::string_view::npos) lineEnd = end;
        if (resources.places.wanted) {
            lineNumber += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(countedTo),
                                                              text.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n'));
            countedTo = lineStart;
        }
        ExamineKeyLine(text.substr(lineStart, lineEnd - lineStart), resources, lineNumber);
        const std::size_t after = std::min(lineEnd + 1, end);
        if (sky < after) sky = next(skySearch, after);
        if (noise < after) noise = next(noiseSearch, after);
    }
}

}  // namespace orbx
