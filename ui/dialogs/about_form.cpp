/*
 * Builds a fixed-size dialog from hand-placed widgets and hands its two links to the desktop. The
 * constructor sets each label's font before placing it, because placing also measures it, and the
 * author line is laid out from those measurements.
 */
#include "ui/dialogs/about_form.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "ui/shared/link_label.h"

// The picture is compiled into this static library; naming its initialiser
// here keeps the linker from dropping it.
static void LoadAboutPicture() { Q_INIT_RESOURCE(about); }

namespace orbx::ui {

namespace {

// Sizes the label to its text in its current font, so set the font first; callers can then read
// geometry() to place a neighbour.
template <typename Label>
Label* Place(Label* label, const char* name, int left, int top) {
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // Must run before the pixmap below is loaded from ":/about/about.bmp". Q_INIT_RESOURCE cannot
    // be used inside a namespace, hence the helper outside it.
    LoadAboutPicture();
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About ORBX"));
    setFixedSize(376, 126);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 10, 105, 105);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/about/about.bmp")));

    constexpr int kTextLeft = 128;
    Software = new QLabel(QStringLiteral("Orbanex"), this);
    QFont largest = Software->font();
    largest.setPixelSize(28);
    largest.setBold(true);
    Software->setFont(largest);
    Place(Software, "Software", kTextLeft, 8);

    Label1 = new QLabel(QStringLiteral("Version 1.4"), this);
    QFont italic = Label1->font();
    italic.setItalic(true);
    Label1->setFont(italic);
    Place(Label1, "Label1", kTextLeft + 2, 46);

    constexpr int kAuthorLine = 66;
    Author = Place(new QLabel(QStringLiteral("by"), this), "Author", kTextLeft + 2, kAuthorLine);
    // right() is the last pixel inside the label: if "by" is 14 wide from 130, right() is 143 and
    // this label starts at 148.
    Label3 = Place(new TLinkLabel(QString::fromLatin1(kAuthorName), this), "Label3",
                   Author->geometry().right() + 5, kAuthorLine);
    Label2 = Place(new QLabel(QStringLiteral("2002"), this), "Label2", Label3->geometry().right() + 5, kAuthorLine);

    Label4 = Place(new TLinkLabel(QString::fromLatin1(kWebAddress), this), "Label4", kTextLeft + 2, 86);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(293, 93, 75, 25);
    BtnOK->setDefault(true);

    connect(BtnOK, &QPushButton::clicked, this, &TAboutForm::BtnOKClick);
    connect(Label3, &TLinkLabel::Clicked, this, &TAboutForm::Label3Click);
    connect(Label4, &TLinkLabel::Clicked, this, &TAboutForm::Label4Click);
}

// Closes through accept() because reject() is overridden to do nothing, which also makes Escape
// leave the dialog open.
void TAboutForm::BtnOKClick() { accept(); }

void TAboutForm::Label3Click() { OpenWithDesktop(QString::fromLatin1(kAuthorMail)); }

void TAboutForm::Label4Click() { OpenWithDesktop(QString::fromLatin1(kWebAddress)); }

}  // namespace orbx::ui
