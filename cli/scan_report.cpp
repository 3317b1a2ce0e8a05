#include "cli/scan_report.h"

namespace orbx::cli {

std::string SourcesText(const std::vector<EntrySource>& sources) {
    std::string line;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i > 0) line += "; ";
        line += DescribeSource(sources[i]);
    }
    return line;
}

namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past the last one are no UTF-8.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscaped(out, c);
        } else if (c >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(text.substr(i))) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
            AppendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

std::string ScanJson(const ScanOutcome& outcome, InstallFileFinder& installFiles) {
    std::string out = "{\"entries\": [";
    bool firstEntry = true;
    for (const auto& entry : outcome.packageList) {
        out += firstEntry ? "\n  " : ",\n  ";
        firstEntry = false;
        out += "{\"path\": " + JsonString(entry) + ", \"exists\": " + (installFiles.Exists(entry) ? "true" : "false") +
               ", \"sources\": [";
        const auto& list = outcome.sources.of(entry);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const EntrySource& source = list[i];
            out += i ? ", " : "";
            out += "{\"map\": " + (source.map.empty() ? std::string("null") : JsonString(source.map)) +
                   ", \"kind\": \"" + SourceKindName(source.kind) + "\", \"detail\": " + JsonString(source.detail) + "}";
        }
        out += "]}";
    }
    out += firstEntry ? "],\n" : "\n],\n";
    out += "\"missing_maps\": [";
    for (std::size_t i = 0; i < outcome.missingMapNames.size(); ++i)
        out += (i ? ", " : "") + JsonString(outcome.missingMapNames[i]);
    out += "],\n\"stock\": {\"lists\": " + std::to_string(outcome.stockListEntries) + ", \"archives\": [";
    for (std::size_t i = 0; i < outcome.stockArchives.size(); ++i)
        out += (i ? ", " : "") + JsonString(outcome.stockArchives[i]);
    out += "]}}\n";
    return out;
}

}  // namespace orbx::cli
