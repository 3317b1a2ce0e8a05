// The About box: its texts and picture, links that open through the
// desktop without closing the box, and "OK" as its only way out.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "tests/ui/support.h"
#include "ui/dialogs/about_form.h"
#include "ui/shared/link_label.h"

namespace orbx::uitest {

// Stands in for the desktop's handlers of mail and web links.
class LinkRecorder final : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its name, "open", which is why that method has to be a
    // slot and the class needs Q_OBJECT.
    LinkRecorder() {
        for (const char* scheme : {"mailto", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers hold for the whole process, not for one form, so they are taken back when the
    // recorder goes.
    ~LinkRecorder() override {
        for (const char* scheme : {"mailto", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

namespace {

TEST(AboutBox, ShowsTheProductAndItsPicture) {
    ui::TAboutForm about;
    EXPECT_EQ(about.windowTitle(), "About ORBX");
    EXPECT_EQ(about.size(), QSize(376, 126));
    EXPECT_FALSE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(about.Software->text(), "Orbanex");
    EXPECT_TRUE(about.Software->font().bold());
    // pixelSize() of a font is -1 when its size was set in points, so this also holds the title to
    // a size set in pixels. fontInfo() gives the size really used for Label1, however it was set.
    EXPECT_GT(about.Software->font().pixelSize(), about.Label1->fontInfo().pixelSize());
    EXPECT_EQ(about.Label1->text(), "Version 1.4");
    EXPECT_TRUE(about.Label1->font().italic());
    EXPECT_EQ(QStringList({about.Author->text(), about.Label3->text(), about.Label2->text()}),
              QStringList({"by", "the Orbanex developers", "2002"}));
    // The three labels stand in a row without overlapping. right() is the last column inside a
    // label: one at x 10 and 20 wide ends at 29, so a neighbour at 30 passes and one at 29 fails.
    EXPECT_LT(about.Author->geometry().right(), about.Label3->x());
    EXPECT_LT(about.Label3->geometry().right(), about.Label2->x());
    EXPECT_EQ(about.Label4->text(), "https://orbanex.example.org/");
    for (const ui::TLinkLabel* link : {about.Label3, about.Label4}) {
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    // Every label fits inside the box.
    for (const QLabel* label : about.findChildren<QLabel*>())
        EXPECT_TRUE(about.rect().contains(label->geometry())) << label->objectName().toStdString();

    const QImage picture(QStringLiteral(":/about/about.bmp"));
    EXPECT_EQ(picture.size(), QSize(121, 121));
    EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
    EXPECT_EQ(picture.colorCount(), 256);
    // The picture is 121 pixels square and its label 105, so it is seen whole because the label
    // scales its contents.
    EXPECT_EQ(about.Image1->size(), QSize(105, 105));
    EXPECT_TRUE(about.Image1->hasScaledContents());
    EXPECT_FALSE(about.Image1->pixmap().isNull());
}

TEST(AboutBox, LinksOpenThroughTheDesktopAndOnlyOkCloses) {
    TempDir markers;
    Workspace ws;
    FormHarness form(ws.folder(), markers.path());
    LinkRecorder desktop;
    // Queued before the menu item is triggered below, because the box is opened from inside that
    // call. The cast to a reference throws if some other dialog turns up.
    form.dialogs.queueModal([&](QDialog& dialog) {
        auto& about = dynamic_cast<ui::TAboutForm&>(dialog);
        about.show();
        QTest::mouseClick(about.Label3, Qt::LeftButton);
        QTest::mouseClick(about.Label4, Qt::LeftButton);
        // A plain QDialog hides itself on Escape, so the visibility check after this is what shows
        // that the box ignores the key.
        QTest::keyClick(&about, Qt::Key_Escape);
        EXPECT_TRUE(about.isVisible());
        EXPECT_NE(about.result(), QDialog::Accepted);
        about.BtnOK->click();
    });
    Controls(*form).MMHelpAbout->trigger();
    EXPECT_EQ(form.dialogs.modalRuns, 1);
    // One entry for a click, in the order clicked: the name opens a mail link although its label
    // shows no address, and Label4 opens the address it shows.
    EXPECT_EQ(desktop.opened, QStringList({"mailto:orbanex@example.org", "https://orbanex.example.org/"}));
    EXPECT_TRUE(form.dialogs.messages.empty());
}

}  // namespace
}  // namespace orbx::uitest

#include "about_form_test.moc"
