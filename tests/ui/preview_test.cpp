// The preview: decoding the image formats a package holds, fitting a
// picture into the image area, and what selecting a grid row shows or plays.

#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>

#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/package/image_loader.h"
#include "ui/main_window/map_list_model.h"
#include "ui/package/preview.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

using Bytes = std::vector<unsigned char>;

// Copies by iterator range, so zero bytes inside the picture data are kept instead of ending the
// string.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Appends the low 16 bits with the low byte first, the order both Targa and PCX use: 300 (0x012C)
// becomes 2C, 01.
void Le16(Bytes& out, int v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

// An 18-byte Targa header for a picture one row high, stored top first.
Bytes Tga(int type, int width, int bitsPerPixel, int mapType = 0, int mapLength = 0, int mapBits = 0) {
    // The leading 0 says that no identification text follows the header, so colour map or pixel
    // data starts right at byte 18.
    Bytes b = {0, static_cast<unsigned char>(mapType), static_cast<unsigned char>(type)};
    Le16(b, 0);
    Le16(b, mapLength);
    b.push_back(static_cast<unsigned char>(mapBits));
    // The picture's x and y origin, both zero; width and height follow. The order of these appends
    // is the file layout and must not change.
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, width);
    Le16(b, 1);
    b.push_back(static_cast<unsigned char>(bitsPerPixel));
    b.push_back(0x20);  // top-left origin
    return b;
}

// The first argument is taken by value, so the caller's bytes stay as they were and calls can be
// nested.
Bytes Append(Bytes b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return b;
}

// A PCX picture one row high, two pixels wide: 8-bit with a palette at the
// end, or 24-bit as three colour planes.
Bytes Pcx(int planes, const Bytes& rowData, const Bytes& palette) {
    // The PCX signature, version 5, run-length encoding, and 8 bits per pixel in each plane.
    Bytes b = {10, 5, 1, 8};
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, 1);  // xmax: two pixels wide
    Le16(b, 0);  // ymax: one row
    Le16(b, 72);
    Le16(b, 72);
    b.resize(b.size() + 48, 0);  // 16-colour palette, unused
    b.push_back(0);
    b.push_back(static_cast<unsigned char>(planes));
    // Equal to the picture width, so a plane line carries no padding and the row data holds
    // exactly two values per plane.
    Le16(b, 2);  // bytes per plane line
    Le16(b, 1);
    // The fields so far take 70 bytes; pixel data must start at byte 128.
    b.resize(128, 0);
    b = Append(b, rowData);
    if (!palette.empty()) {
        // This marker byte must stand directly before the 768 palette bytes that close an 8-bit
        // file. The 24-bit case passes an empty palette and gets neither.
        b.push_back(0x0C);
        b = Append(b, palette);
    }
    return b;
}

Bytes Palette(std::initializer_list<std::array<unsigned char, 3>> first) {
    // Room for 256 colours of three bytes; those not given stay black. The list must not hold more
    // than 256 colours, since the writes below are not bounded.
    Bytes p(768, 0);
    std::size_t i = 0;
    for (const auto& rgb : first) {
        p[i++] = rgb[0];
        p[i++] = rgb[1];
        p[i++] = rgb[2];
    }
    return p;
}

// One picture file and what it must decode to. The expected width is the number of pixels, so the
// two cannot disagree within a case.
struct ImageCase {
    const char* name;
    const char* file;
    Bytes bytes;
    std::vector<QRgb> pixels;  // the top row
};

class ImageDecoding : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageDecoding, GivesThePixelsOfTheFile) {
    TempDir dir;
    WriteBytes(dir / GetParam().file, Str(GetParam().bytes));
    const QImage image = ui::LoadImageFile(dir / GetParam().file);
    ASSERT_FALSE(image.isNull());
    // This check has to stop the test on failure, because the loop below uses x as an index into
    // the expected pixels.
    ASSERT_EQ(image.width(), int(GetParam().pixels.size()));
    ASSERT_EQ(image.height(), 1);
    for (int x = 0; x < image.width(); ++x)
        EXPECT_EQ(image.pixel(x, 0), GetParam().pixels[std::size_t(x)]) << "pixel " << x;
}

// Alpha, red, green, blue from the top byte down, all opaque. The 32-bit Targa case stores alpha 0
// for its first pixel and still expects opaque blue, so the stored alpha must not come through.
constexpr QRgb kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;

// In a Targa packet the high bit means a run and the low seven bits hold the length less one: 0x82
// is 2 + 1 = 3 pixels. In PCX the top two bits mark a run and the low six give its length, so
// 0xC1, 255 is a single 255. The 24-bit row thus unpacks to red 255, 0, green 0, 0 and blue 0,
// 255: a red pixel, then a blue one.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImageDecoding,
    ::testing::Values(
        // Pixels are stored blue, green, red.
        ImageCase{"TargaUncompressed", "u.tga", Append(Tga(2, 2, 24), {0, 0, 255, 0, 255, 0}), {kRed, kGreen}},
        ImageCase{"TargaUncompressed32", "a.tga", Append(Tga(2, 2, 32), {255, 0, 0, 0, 0, 0, 255, 255}),
                  {kBlue, kRed}},
        // One run packet of three blue pixels.
        ImageCase{"TargaRunLength", "r.tga", Append(Tga(10, 3, 24), {0x82, 255, 0, 0}), {kBlue, kBlue, kBlue}},
        // Two colour-map entries (blue, green, red each), then indices 1, 0.
        ImageCase{"TargaColourMapped", "c.tga", Append(Tga(1, 2, 8, 1, 2, 24), {0, 0, 255, 255, 0, 0, 1, 0}),
                  {kBlue, kRed}},
        ImageCase{"TargaGrey", "g.tga", Append(Tga(3, 2, 8), {0x40, 0xC0}), {0xff404040, 0xffc0c0c0}},
        // Indices 1 and 2 into the palette at the end.
        ImageCase{"Pcx8Bit", "p8.pcx", Pcx(1, {1, 2}, Palette({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}})),
                  {kRed, kGreen}},
        // Planes red, green, blue; bytes from 0xC0 up go in runs of one.
        ImageCase{"Pcx24Bit", "p24.pcx", Pcx(3, {0xC1, 255, 0, 0, 0, 0, 0xC1, 255}, {}), {kRed, kBlue}}),
    [](const auto& info) { return std::string(info.param.name); });

// Wrong content, a cut-off header, an empty file and a missing file all end the same way, so
// callers need to test just isNull.
TEST(ImageDecodingFailures, GiveANullImage) {
    TempDir dir;
    WriteBytes(dir / "text.tga", "this is not a picture");
    WriteBytes(dir / "short.pcx", Str(Bytes{10, 5, 1}));
    WriteBytes(dir / "empty.png", "");
    for (const char* name : {"text.tga", "short.pcx", "empty.png", "missing.tga"})
        EXPECT_TRUE(ui::LoadImageFile(dir / name).isNull()) << name;
}

struct FitCase {
    QSize picture;
    QSize area;
    QRect expected;
};

class Fitting : public ::testing::TestWithParam<FitCase> {};

// A picture that fits keeps its size: 10x10 in 139x142 gets left (139 - 10) / 2 = 64 and top 66. A
// larger one is scaled until it fits: 100x300 becomes 142 high and 47 wide, leaving 92 columns and
// so a left offset of 46.
TEST_P(Fitting, KeepsProportionsAndCentresWithOffsetsRoundedDown) {
    EXPECT_EQ(ui::FitPicture(GetParam().picture, GetParam().area), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Fitting,
                         ::testing::Values(FitCase{{10, 10}, {139, 142}, {64, 66, 10, 10}},
                                           FitCase{{10, 10}, {15, 15}, {2, 2, 10, 10}},
                                           FitCase{{139, 142}, {139, 142}, {0, 0, 139, 142}},
                                           FitCase{{200, 100}, {100, 100}, {0, 25, 100, 50}},
                                           FitCase{{100, 300}, {139, 142}, {46, 0, 47, 142}},
                                           FitCase{{256, 255}, {139, 142}, {0, 2, 139, 138}}),
                         [](const auto& info) {
                             // Both sizes go into the test name; the pairs differ from case to
                             // case, which keeps the names unique.
                             const FitCase& c = info.param;
                             return "Picture" + std::to_string(c.picture.width()) + "x" +
                                    std::to_string(c.picture.height()) + "In" + std::to_string(c.area.width()) +
                                    "x" + std::to_string(c.area.height());
                         });

TEST(ImageArea, DrawsThePictureWhereItFits) {
    ui::TImageArea area;
    area.resize(20, 20);
    // Two pixels centred in twenty start at (20 - 2) / 2 = 9, so the picture covers 9 and 10, and
    // the pixels at 8 and 11 lie just outside.
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(kRed);
    area.SetPicture(picture);
    const QImage shown = area.grab().toImage();
    EXPECT_EQ(shown.pixel(9, 9), kRed);
    EXPECT_EQ(shown.pixel(10, 10), kRed);
    EXPECT_NE(shown.pixel(8, 8), kRed);
    EXPECT_NE(shown.pixel(11, 11), kRed);
    area.Clear();
    EXPECT_TRUE(area.IsEmpty());
}

TEST(SoundNames, ANameThatIsNotUtf8PlaysThroughALinkToTheSameFile) {
    TempDir dir;
    // Bytes E9 and EF followed by ASCII letters or a dot are not valid UTF-8. The hex escapes end
    // where they should because "." and "v" are not hex digits.
    const fs::path latin1 = dir / "caf\xe9.wav";
    const fs::path other = dir / "na\xefve.wav";
    const fs::path plain = dir / "plain.wav";
    for (const fs::path& file : {latin1, other, plain}) WriteBytes(file, "RIFF");
    const fs::path links = dir / "links";

    // A name that is valid UTF-8 comes back as its own text, without a detour through the links
    // folder.
    EXPECT_EQ(ui::PlayableSoundName(plain, links), ui::NameToText(plain.native()));
    const QString first = ui::PlayableSoundName(latin1, links);
    const QString second = ui::PlayableSoundName(other, links);
    // Both links are made before either is checked, so a second link that replaced the first would
    // be noticed.
    EXPECT_NE(first, second);
    for (const auto& [name, file] : {std::pair{first, latin1}, std::pair{second, other}}) {
        // The text name Qt gets opens the very file.
        EXPECT_TRUE(fs::equivalent(QFile::encodeName(name).toStdString(), file)) << file.string();
    }
}

// Selecting grid rows in the main window.
class PreviewSelection : public ::testing::Test {
protected:
    // Just the two Targa names are written to disk. The wave entries need no files because the
    // sound calls are recorded. The refresh selects row 1, so a test starts with "a.wav" already
    // played.
    void SetUp() override {
        const fs::path install = ws.install;
        WriteBytes(install / "main/textures/t.tga", Str(Append(Tga(2, 2, 24), {0, 0, 255, 0, 255, 0})));
        WriteBytes(install / "main/textures/bad.tga", "not a picture");
        for (const char* entry : {"/main/sound/a.wav", "/main/sound/b.Wav", "/main/sound/c.WAV",
                                  "/main/sound/d.wave", "/main/textures/t.tga", "/main/textures/bad.tga"})
            form.state.packageList.add(entry);
        form->RefreshPackageGrid();
    }

    // The data row whose File Name is name.
    int RowOf(const QString& name) {
        const ui::TSortGrid& grid = *controls.SortGridFiles;
        for (int row = 1; row < grid.RowCount(); ++row)
            if (grid.Cell(0, row) == name) return row;
        // The failure is recorded without ending the test, and row 1 is returned so that the
        // caller still moves to a valid row.
        ADD_FAILURE() << "no row " << name.toStdString();
        return 1;
    }

    void Select(const QString& name, int col = 0) { controls.SortGridFiles->MoveTo(col, RowOf(name)); }
    std::string Path(const std::string& entry) const { return (ws.install / entry).string(); }

    // Members are built in this order: the form needs both folders and the controls need the form,
    // so they must not be rearranged.
    Workspace ws;
    TempDir markers;
    FormHarness form{ws.folder(), markers.path()};
    MainFormControls controls{*form};
};

TEST_F(PreviewSelection, WaveRowsPlayAndEmptyTheImageAreaOtherRowsStopTheSound) {
    // The refresh selected row 1, "a.wav".
    EXPECT_EQ(form.sound.calls.back(), "play " + Path("main/sound/a.wav"));
    EXPECT_TRUE(controls.Image->IsEmpty());
    EXPECT_EQ(form.state.lastPreviewPath, Path("main/sound/a.wav"));

    form.sound.calls.clear();
    Select("a", 2);  // another cell of the same row
    EXPECT_TRUE(form.sound.calls.empty());

    Select("t");
    // Moving from a wave row to a picture stops the sound once, then shows the picture.
    EXPECT_EQ(form.sound.calls, std::vector<std::string>{"stop"});
    ASSERT_FALSE(controls.Image->IsEmpty());
    EXPECT_EQ(controls.Image->Picture().pixel(0, 0), kRed);

    form.sound.calls.clear();
    Select("a");
    Select("b");
    Select("c");
    // Going from wave to wave plays the next file with no "stop" between, and the extension counts
    // in any letter case.
    EXPECT_EQ(form.sound.calls, (std::vector<std::string>{"play " + Path("main/sound/a.wav"),
                                                          "play " + Path("main/sound/b.Wav"),
                                                          "play " + Path("main/sound/c.WAV")}));
    EXPECT_TRUE(controls.Image->IsEmpty());

    // "wave" is not a sound type: the image library gets it and fails quietly.
    form.sound.calls.clear();
    Select("t");
    Select("d");
    // The second "stop" comes although nothing is playing: a row that is not a wave stops the
    // sound whatever was selected before.
    EXPECT_EQ(form.sound.calls, (std::vector<std::string>{"stop", "stop"}));
    EXPECT_TRUE(controls.Image->IsEmpty());
    EXPECT_EQ(form.state.lastPreviewPath, Path("main/sound/d.wave"));
    EXPECT_TRUE(form.dialogs.messages.empty());
}

TEST_F(PreviewSelection, UndecodableImageLeavesTheAreaEmptyWithoutAMessage) {
    // A picture is shown first, so the empty area afterwards proves that the failed decode removed
    // it.
    Select("t");
    ASSERT_FALSE(controls.Image->IsEmpty());
    Select("bad");
    EXPECT_TRUE(controls.Image->IsEmpty());
    EXPECT_TRUE(form.dialogs.messages.empty());
}

TEST_F(PreviewSelection, ClearPreviewIfNoMapsOnlyEmptiesThePicture) {
    Select("t");
    form.sound.calls.clear();
    // One map in the list is enough to keep the picture.
    form->Workspace().Maps().Add("dm1.bsp");
    form->ClearPreviewIfNoMaps();
    EXPECT_FALSE(controls.Image->IsEmpty());

    form->Workspace().Maps().Clear();
    form->ClearPreviewIfNoMaps();
    EXPECT_TRUE(controls.Image->IsEmpty());
    // Emptying the picture leaves the remembered path alone and makes no sound call, unlike
    // selecting another row.
    EXPECT_EQ(form.state.lastPreviewPath, Path("main/textures/t.tga"));
    EXPECT_TRUE(form.sound.calls.empty());
}

TEST_F(PreviewSelection, FileNamesAreMatchedIgnoringCase) {
    form.state.packageList.clear();
    // The file on disk is main/textures/t.tga. It is found in spite of the case, while the
    // remembered path keeps the entry's spelling. No Select is needed, as the refresh previews row
    // 1.
    form.state.packageList.add("/MAIN/Textures/T.TGA");
    form->RefreshPackageGrid();
    ASSERT_FALSE(controls.Image->IsEmpty());
    EXPECT_EQ(form.state.lastPreviewPath, Path("MAIN/Textures/T.TGA"));
}

}  // namespace
}  // namespace orbx::uitest
