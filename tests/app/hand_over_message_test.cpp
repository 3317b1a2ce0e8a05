// The hand-over message: what a second start sends to the running instance.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/hand_over_message.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;
using Status = DecodedHandOver::Status;

TEST(HandOver, FilesTravelAsTheirBytes) {
    // Line breaks and bytes that are not UTF-8 are names like any other.
    const std::vector<fs::path> files = {"/maps/a.dml", "/maps/odd\nname\xff.dil", "/x/notes.txt"};
    const std::string message = EncodeHandOver(files);
    const DecodedHandOver decoded = DecodeHandOver(message);
    EXPECT_EQ(decoded.status, Status::Complete);
    EXPECT_EQ(decoded.files, files);
    // No files: the running window only comes to the front.
    EXPECT_EQ(DecodeHandOver(EncodeHandOver({})).status, Status::Complete);
    EXPECT_TRUE(DecodeHandOver(EncodeHandOver({})).files.empty());
    // Every cut short of the end waits for more.
    for (std::size_t length = 0; length < message.size(); ++length)
        EXPECT_EQ(DecodeHandOver(std::string_view(message).substr(0, length)).status, Status::Incomplete) << length;
}

TEST(HandOver, AnythingElseIsRefused) {
    const std::string good = EncodeHandOver({"/a.dml"});
    const std::string opening = good.substr(0, good.find('/'));
    const struct {
        const char* what;
        std::string message;
    } cases[] = {
        {"another opening", "GET / HTTP/1.0\r\n"},
        {"another version", "orbanex-hand-over-2\n/a.dml" + std::string(2, '\0')},
        {"a relative path", opening + "a.dml" + std::string(2, '\0')},
        {"bytes after the end", good + "x"},
        {"too long", opening + std::string(kHandOverMaxBytes, '/')},
    };
    for (const auto& c : cases) {
        const DecodedHandOver decoded = DecodeHandOver(c.message);
        EXPECT_EQ(decoded.status, Status::Refused) << c.what;
        EXPECT_TRUE(decoded.files.empty()) << c.what;
    }
}

}  // namespace
}  // namespace orbx
