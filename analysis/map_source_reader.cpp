#include "analysis/map_readers.h"
#include "common/named_files.h"

namespace orbx {

namespace {

constexpr std::string_view kNumberTexture = "test/num_0";
constexpr const char* kNumberTextures[] = {
    "test/num_0.tga", "test/num_1.tga", "test/num_2.tga",     "test/num_3.tga",     "test/num_4.tga",
    "test/num_5.tga", "test/num_6.tga", "test/num_7.tga",     "test/num_8.tga",     "test/num_9.tga",
    "test/num_colon.tga", "test/num_minus.tga", "test/num_space.tga",
};

// The texture name of a face line: it starts two characters after the last
// ")" (the 2nd character without one) and runs to the next blank; a line
// too short gives an empty name, one without a blank the rest of the line.
std::string_view FaceTextureName(std::string_view line) {
    const std::size_t paren = line.rfind(')');
    const std::size_t start = paren == std::string_view::npos ? 1 : paren + 2;
    if (start >= line.size()) return {};
    const std::size_t blank = line.find(' ', start);
    return line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
}

void ExamineSourceLine(std::string_view line, std::size_t lineNumber, MapResourceSet& resources) {
    ExamineKeyLine(line, resources, lineNumber);
    if (line.empty() || line.front() != '(') return;
    const std::string_view name = FaceTextureName(line);
    if (name == kNumberTexture) {
        for (const char* texture : kNumberTextures)
            if (resources.textures.add(texture)) resources.places.noteLine(resources.places.textures, texture, lineNumber);
    } else if (resources.textures.add(name, ".tga")) {
        resources.places.noteLine(resources.places.textures, std::string(name) + ".tga", lineNumber);
    }
}

}  // namespace

void ParseMapSource(std::string_view text, MapResourceSet& resources) {
    resources.clear();
    // A line ends at LF; a CR before it, or any CR not followed by LF, is
    // dropped from the line. The last line needs no line end.
    std::string withoutCr;
    resources.places.linePrefix = "line ";
    std::size_t start = 0, lineNumber = 0;
    while (start < text.size()) {
        ++lineNumber;
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) lf = text.size();
        std::string_view line = text.substr(start, lf - start);
        if (line.find('\r') != std::string_view::npos) {
            withoutCr.clear();
            for (char c : line)
                if (c != '\r') withoutCr += c;
            line = withoutCr;
        }
        ExamineSourceLine(line, lineNumber, resources);
        start = lf + 1;
    }
}

void ReadMapSource(const std::filesystem::path& path, MapResourceSet& resources, MessageSink& messages) {
    auto text = ReadWholeFile(path);
    if (!text) {
        messages.showMessage(MessageKind::Error, kFileIoErrorMessage, path.string());
        return;
    }
    ParseMapSource(*text, resources);
}

}  // namespace orbx
