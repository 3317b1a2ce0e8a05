/*
 * Checks how the [SFX] section of orbx.ini becomes the caption, message, command line, overwrite
 * mode and icon of an SfxParameters. A test writes the file into the fixture's temporary folder
 * with settings(), runs ApplySfxSettings() on that folder and compares the fields. The same sfx
 * object is used for several runs within a test, so values left by one run show what the next one
 * replaces, clears or leaves alone.
 */
#include <gtest/gtest.h>

#include "packaging/sfx_settings.h"
#include "support.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

class ApplySfxSettingsTest : public ::testing::Test {
protected:
    // The [Path] section in front makes sure that the keys are taken from the right section and
    // not from the top of the file.
    void settings(const std::string& sfxSection) {
        test::WriteBytes(dir / "orbx.ini", "[Path]\r\nDravikInstallDir=/x\r\n[SFX]\r\n" + sfxSection);
    }
    test::TempDir dir;
    SfxParameters sfx;
};

TEST_F(ApplySfxSettingsTest, DefaultsWithoutASettingsFile) {
    // Old values go in first, so the checks show that defaults replace them and do not merely fill
    // empty fields.
    sfx.message = "old";
    sfx.commandLine = "old";
    sfx.icon = "old icon";
    sfx.overwriteMode = SfxOverwriteMode::Never;
    ApplySfxSettings(sfx, dir.path());
    EXPECT_EQ(sfx.caption, "Install Dravik Map");
    EXPECT_EQ(sfx.message, "");
    EXPECT_EQ(sfx.commandLine, "");
    EXPECT_EQ(sfx.overwriteMode, SfxOverwriteMode::Confirm);
    EXPECT_FALSE(sfx.icon);  // the stub keeps its own icon
}

TEST_F(ApplySfxSettingsTest, MessageKindsAndOverwriteModesAreMatchedExactly) {
    struct Case {
        const char* section;
        std::string message;
        SfxOverwriteMode mode;
    };
    const Case cases[] = {
        {"Message=Hello\r\nMessageType=Standard\r\nOverwriteMode=Always\r\n", "Hello", SfxOverwriteMode::Always},
        {"Message=Hello\r\nMessageType=Information\r\nOverwriteMode=Never\r\n", "\x01Hello", SfxOverwriteMode::Never},
        {"Message=Hello\r\nMessageType=Confirmation\r\nOverwriteMode=Confirm\r\n", "\x02Hello",
         SfxOverwriteMode::Confirm},
        {"Message=Hello\r\nMessageType=information\r\n", "Hello", SfxOverwriteMode::Confirm},
        {"Message=<none>\r\nMessageType=Confirmation\r\n", "", SfxOverwriteMode::Confirm},
        // An unknown mode leaves the one set before (Always, below).
        {"OverwriteMode=always\r\n", "", SfxOverwriteMode::Always},
    };
    for (const auto& c : cases) {
        // Starting from Always separates two cases: a missing OverwriteMode key gives Confirm,
        // while an unknown value changes nothing.
        sfx.overwriteMode = SfxOverwriteMode::Always;
        settings(c.section);
        ApplySfxSettings(sfx, dir.path());
        EXPECT_EQ(sfx.message, c.message) << c.section;
        EXPECT_EQ(sfx.overwriteMode, c.mode) << c.section;
    }
}

TEST_F(ApplySfxSettingsTest, EachRunReadsTheFileAgain) {
    // The separator |>< inside the command line is kept as it stands; it is not split here.
    settings("Caption=First\r\nCommandLine=notepad.exe|><Readme.txt\r\n");
    ApplySfxSettings(sfx, dir.path());
    EXPECT_EQ(sfx.caption, "First");
    EXPECT_EQ(sfx.commandLine, "notepad.exe|><Readme.txt");
    settings("caption=Second\r\ncommandline=<none>\r\n");  // keys in other letter case
    ApplySfxSettings(sfx, dir.path());
    EXPECT_EQ(sfx.caption, "Second");
    EXPECT_EQ(sfx.commandLine, "");
}

TEST_F(ApplySfxSettingsTest, IconsAreLoadedFromTheWorkingFolderOrTheGivenPath) {
    const std::string orbxIcon = test::MakeIcon();
    test::WriteBytes(dir / "ORBX.ICO", orbxIcon);  // found ignoring case
    settings("Icon=orbx\r\n");
    ApplySfxSettings(sfx, dir.path());
    EXPECT_EQ(sfx.icon, orbxIcon);

    const std::string other = test::MakeIcon(2216);
    test::WriteBytes(dir / "icons/big.ico", other);
    settings("Icon=" + (dir / "icons/big.ico").string() + "\r\n");
    ApplySfxSettings(sfx, dir.path());
    EXPECT_EQ(sfx.icon, other);  // its size is the converter's concern

    // The icon of the step before is still in sfx, so this shows that the name sfx clears it.
    settings("Icon=sfx\r\n");
    ApplySfxSettings(sfx, dir.path());
    EXPECT_FALSE(sfx.icon);
}

TEST_F(ApplySfxSettingsTest, AnIconThatCannotBeLoadedIsAnError) {
    test::WriteBytes(dir / "text.ico", "not an icon at all");
    // The first 100 bytes keep the start of a real icon file but cut its image short, unlike
    // text.ico, which is no icon from its first byte.
    std::string truncated = test::MakeIcon().substr(0, 100);
    test::WriteBytes(dir / "short.ico", truncated);
    for (const std::string& icon :
         {(dir / "missing.ico").string(), (dir / "text.ico").string(), (dir / "short.ico").string()}) {
        settings("Caption=Set anyway\r\nIcon=" + icon + "\r\n");
        try {
            ApplySfxSettings(sfx, dir.path());
            ADD_FAILURE() << icon << " was loaded";
        } catch (const IconLoadError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to load the icon file " + icon);
        }
        // The caption is applied although the icon step throws, so a caller that catches the error
        // holds the other settings.
        EXPECT_EQ(sfx.caption, "Set anyway");
    }
    settings("Icon=orbx\r\n");  // no orbx.ico in the working folder
    EXPECT_THROW(ApplySfxSettings(sfx, dir.path()), IconLoadError);
}

}  // namespace
}  // namespace orbx
