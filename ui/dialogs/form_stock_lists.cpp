/*
 * Builds a modal-style question from the context it is given and leaves the work to the opener: no
 * list is read or replaced here. The constructor copies both folders into label texts, wires OK
 * and Cancel to the dialog's result, then sizes and centres the window. The opener learns the
 * answer from that result and, after OK, from ReadLooseFolders().
 */
#include "ui/dialogs/form_stock_lists.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"
#include "ui/shared/placed_widgets.h"

namespace orbx::ui {

namespace {

// Goes by way of the path's bytes, since a folder name need not be valid UTF-8.
QString Shown(const std::filesystem::path& path) { return NameToText(BytesOfPath(path)); }

QLabel* WrappedLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The context is read during construction only and no reference to it is kept, so a temporary will
// do.
TFormStockLists::TFormStockLists(const StockListsDialogContext& context, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormStockLists"));
    setWindowTitle(QStringLiteral("Stock Lists from Install"));
    // Only this question depends on who opened the dialog; the labels, check box and buttons below
    // are the same for both.
    const QString intro =
        context.offeredAtStart
            ? QStringLiteral("The working folder holds no stock lists of your install yet: the lists that ship "
                             "with Orbanex name only a few examples, so files every player has would go into "
                             "your packages. Make the stock lists from the install now?")
            : QStringLiteral("Make the stock lists from the install?");
    LabelIntro = WrappedLabel(intro, "LabelIntro", this);
    LabelReads = WrappedLabel(QStringLiteral("Orbanex reads the names inside the game's archives (main/*.pak) "
                                             "of\r\n%1")
                                  .arg(Shown(context.installDir)),
                              "LabelReads", this);
    // Starts unticked, so loose files count as stock only after the user has said the install is
    // unmodified.
    CBLooseFolders = new QCheckBox(
        QStringLiteral("The install is unmodified: read its loose folders too (main/env, main/sound, main/textures)"),
        this);
    CBLooseFolders->setObjectName(QStringLiteral("CBLooseFolders"));
    LabelReplaces = WrappedLabel(QStringLiteral("This replaces skys.txt, sounds.txt and textures.txt in\r\n%1\r\n"
                                                "The old lists are kept as skys.txt.bak, sounds.txt.bak and "
                                                "textures.txt.bak.")
                                     .arg(Shown(context.workingFolder)),
                                 "LabelReplaces", this);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : {static_cast<QWidget*>(LabelIntro), static_cast<QWidget*>(LabelReads),
                            static_cast<QWidget*>(CBLooseFolders), static_cast<QWidget*>(LabelReplaces)})
        layout->addWidget(widget);
    layout->addLayout(buttons);
    // Set before adjustSize(), because the wrapped labels get their height from the width they
    // have.
    setMinimumWidth(460);
    // The start-up's offer opens before the main window shows.
    adjustSize();
    // Follows adjustSize(), so that the final size is the one centred.
    CentreOnScreen(*this);
}

// Tells the state of the box even after Cancel, so check the dialog's result first.
bool TFormStockLists::ReadLooseFolders() const { return CBLooseFolders->isChecked(); }

}  // namespace orbx::ui
