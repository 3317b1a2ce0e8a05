/*
 * Builds the small packing progress dialog in code and copies progress figures into it. The helper
 * functions make labels, bars and status panels of one look, the constructor places them at fixed
 * pixel positions, and ShowProgress then overwrites the file name, both bars and both panels from
 * one state object. Nothing is computed or remembered here beyond what the widgets show, so each
 * call has to bring a complete state. The widgets are children of the form and are deleted with
 * it.
 */
#include "ui/make_zip/progress_form.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include "ui/shared/file_names.h"
#include "ui/shared/placed_widgets.h"

namespace orbx::ui {

namespace {

// The labels' face: Liberation Sans where installed, else the desktop's
// sans-serif face, 13 pixels high.
QFont LabelFont() {
    // The size is in pixels because the labels sit at fixed pixel positions; a size in points
    // would change with the screen's resolution and could run into the bars.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // A QLabel left to itself guesses the format, and a file name that looks like markup would be
    // drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(LabelFont());
    // The fitted size depends on the text and the font, so this has to follow both.
    label->adjustSize();
    label->move(left, top);
    return label;
}

QProgressBar* Bar(QWidget* parent, const char* name, int left, int top) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setGeometry(left, top, 265, 16);
    bar->setRange(kProgressBarMin, kProgressBarMax);
    bar->setValue(kProgressBarMin);
    bar->setTextVisible(false);
    return bar;
}

QLabel* Panel(QStatusBar* bar, int width) {
    auto* panel = new QLabel(bar);
    panel->setTextFormat(Qt::PlainText);
    panel->setFixedWidth(width);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(panel);
    return panel;
}

void SetBar(QProgressBar* bar, int position) {
    // A bar ignores a value outside its range instead of showing it full.
    bar->setValue(std::clamp(position, kProgressBarMin, kProgressBarMax));
}

}  // namespace

TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Packing into ZIP"));
    setFixedSize(364, 135);
    setModal(false);

    LabelCurrentFile = Label(this, "LabelCurrentFile", QStringLiteral("Current being zipped:"), 24, 8);
    FileBeingZipped = Label(this, "FileBeingZipped", QStringLiteral("Wait..."), 24, 24);
    // Fixed size: a long name is cut off rather than widening the label.
    FileBeingZipped->setGeometry(24, 24, 313, 16);
    LabelCurrent = Label(this, "LabelCurrent", QStringLiteral("Current"), 24, 56);
    ProgressBar1 = Bar(this, "ProgressBar1", 72, 56);
    LabelTotal = Label(this, "LabelTotal", QStringLiteral("Total"), 32, 80);
    ProgressBar2 = Bar(this, "ProgressBar2", 72, 80);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // 135 and 364 repeat the form's fixed size: the status bar takes the bottom 19 pixels, from
    // 116 down, and has to change along with setFixedSize.
    StatusBar1->setGeometry(0, 135 - 19, 364, 19);
    panels_[0] = Panel(StatusBar1, 150);
    panels_[1] = Panel(StatusBar1, 200);
}

void TProgressForm::ShowProgress(const ProgressDisplayState& state) {
    FileBeingZipped->setText(NameToText(state.fileName));
    SetBar(ProgressBar1, state.bar1);
    SetBar(ProgressBar2, state.bar2);
    panels_[0]->setText(QString::fromStdString(state.panel0));
    panels_[1]->setText(QString::fromStdString(state.panel1));
}

void TProgressForm::ShowCentred() {
    CentreOnScreen(*this);
    show();
}

// Any index other than 0 reads the second panel, so no argument can reach past the array.
QString TProgressForm::PanelText(int panel) const { return panels_[panel == 0 ? 0 : 1]->text(); }

// Empty because QDialog's own reject would hide the form. QDialog also sends close() on a visible
// dialog through here and ignores the close when the dialog stays visible, so the form has to be
// hidden or destroyed to go away.
void TProgressForm::reject() {}

}  // namespace orbx::ui
