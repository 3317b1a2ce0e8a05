/*
 * Checks that ImageLength finds where a program ends inside a longer file, using small images
 * built in memory and then the real stubs, if the build made them. The length is the furthest end
 * of a section's raw data or of the certificate table, whatever the file's own size.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "zip/pe_image.h"
#include "tests/zip/fixtures.h"

namespace orbx::zip {
namespace {

using test::BuildImage;
using test::Bytes;

TEST(ImageLength, EndOfTheFurthestPart) {
    struct Case {
        const char* what;
        Bytes image;
        std::uint64_t length;
    };
    // A section's two numbers add up to its end, and the number after the list is the file's size.
    // A signed case adds the certificate table's offset and size: 0x400 + 0x108 = 0x508 in a file
    // of 0x600 bytes.
    const Case cases[] = {
        {"sections in order", BuildImage({{0x200, 0x200}, {0x400, 0x600}}, 0xA00), 0xA00},
        {"last section listed first", BuildImage({{0x800, 0x400}, {0x200, 0x200}}, 0xC00), 0xC00},
        {"64-bit image", BuildImage({{0x200, 0x400}}, 0x600, true), 0x600},
        {"uninitialised section has no raw data", BuildImage({{0x200, 0x200}, {0, 0}}, 0x400), 0x400},
        {"signed: certificate table behind the sections",
         BuildImage({{0x200, 0x200}}, 0x600, false, 0x400, 0x108), 0x508},
        {"signed 64-bit image", BuildImage({{0x200, 0x200}}, 0x600, true, 0x400, 0x100), 0x500},
        // Data appended behind the image is what the stub is looking for.
        {"data appended", BuildImage({{0x200, 0x200}}, 0x1000), 0x400},
    };
    for (const Case& c : cases) {
        const ImageLengthResult r = ImageLength(c.image);
        ASSERT_TRUE(r.length) << c.what << ": " << r.error;
        EXPECT_EQ(*r.length, c.length) << c.what;
    }
}

TEST(ImageLength, RefusesWhatIsNoProgram) {
    const Bytes good = BuildImage({{0x200, 0x200}}, 0x400);
    // Changes one byte in a fresh copy, so each case differs from the good image in a single
    // place.
    auto with = [&](std::size_t at, int value) {
        Bytes b = good;
        b[at] = static_cast<std::byte>(value);
        return b;
    };
    // The PE header is at 0x80, and 0x3F is the top byte of the field pointing to it. The optional
    // header's magic is at 0x80 + 24 = 0x98. The cut table ends after 20 of the 40 bytes of its
    // first section header.
    const std::pair<const char*, Bytes> cases[] = {
        {"no MZ", with(0, 'X')},
        {"no PE signature", with(0x81, 'X')},
        {"PE header offset past the end", with(0x3F, 0x7F)},
        {"unknown optional header", with(0x98, 0x0C)},
        {"section past the end of the file", BuildImage({{0x200, 0x800}}, 0x400)},
        {"section table cut off", Bytes(good.begin(), good.begin() + 0x80 + 24 + 224 + 20)},
        {"empty", Bytes{}},
    };
    for (const auto& [what, bytes] : cases) {
        const ImageLengthResult r = ImageLength(bytes);
        EXPECT_FALSE(r.length) << what;
        EXPECT_FALSE(r.error.empty()) << what;
    }
}

// The stubs this build made must end exactly where their headers say, or
// the stub would look for its header in the wrong place.
TEST(ImageLength, BuiltStubsEndWhereTheirHeadersSay) {
#if defined(ORBX_SFX_STUB32) && defined(ORBX_SFX_STUB64)
    for (const char* path : {ORBX_SFX_STUB32, ORBX_SFX_STUB64}) {
        // Binary mode matters on Windows, where text mode would change line ends and so the size
        // compared below.
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const ImageLengthResult r = ImageLength(test::ToBytes(data));
        ASSERT_TRUE(r.length) << path << ": " << r.error;
        EXPECT_EQ(*r.length, data.size()) << path;
    }
#else
    // Reported as skipped, so a build without stubs does not look as if it had checked them.
    GTEST_SKIP() << "the stubs are not built (no mingw-w64)";
#endif
}

}  // namespace
}  // namespace orbx::zip
