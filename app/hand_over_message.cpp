#include "app/hand_over_message.h"

#include <algorithm>

#include "platform/path_bytes.h"

namespace orbx {

namespace {

// A version in the opening lets a newer program refuse an older message
// rather than misread it.
constexpr std::string_view kOpening{"orbanex-hand-over-1\n", 20};

}  // namespace

std::string EncodeHandOver(const std::vector<std::filesystem::path>& files) {
    std::string message(kOpening);
    for (const std::filesystem::path& file : files) {
        message += BytesOfPath(file);
        message += '\0';
    }
    message += '\0';
    return message;
}

DecodedHandOver DecodeHandOver(std::string_view received) {
    DecodedHandOver decoded;
    const auto refused = [] { return DecodedHandOver{DecodedHandOver::Status::Refused, {}}; };
    if (received.size() > kHandOverMaxBytes) return refused();
    const std::size_t opening = std::min(received.size(), kOpening.size());
    if (received.substr(0, opening) != kOpening.substr(0, opening)) return refused();
    if (received.size() < kOpening.size()) return decoded;
    std::string_view rest = received.substr(kOpening.size());
    while (true) {
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos) return DecodedHandOver{};  // more to come
        if (end == 0) {
            // The closing NUL: anything after it is not ours.
            if (rest.size() != 1) return refused();
            decoded.status = DecodedHandOver::Status::Complete;
            return decoded;
        }
        std::filesystem::path file = PathFromBytes(rest.substr(0, end));
        if (!file.is_absolute()) return refused();
        decoded.files.push_back(std::move(file));
        rest.remove_prefix(end + 1);
    }
}

}  // namespace orbx
