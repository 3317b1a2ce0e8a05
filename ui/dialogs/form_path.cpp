#include "ui/dialogs/form_path.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QLineEdit>
#include <QPushButton>

#include "app/game_places.h"
#include "platform/path_bytes.h"
#include "common/settings.h"
#include "common/text.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/chooser/form_path_dlg.h"
#include "ui/shared/placed_widgets.h"
#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPathSection = "Path";

QLabel* Label(const char* name, const char* text, QWidget* parent, int top) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(8, top + 4, 140, 13);
    return label;
}

QLineEdit* Field(const char* name, QWidget* parent, int top) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setGeometry(152, top, 233, 21);
    // A path longer than the field: its start stays in sight and the whole
    // of it shows as the tooltip.
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        field->setToolTip(text);
        field->setCursorPosition(0);
    });
    return field;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent, int left, int top, int width) {
    return Place(PushButton(name, caption, parent), name, left, top, width, 21);
}

// The folder a field names, when it is an existing one.
std::optional<fs::path> ExistingFolder(const QLineEdit* field) {
    if (field->text().isEmpty()) return std::nullopt;
    const fs::path folder(TextToName(field->text()));
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

void Show(QLineEdit* field, const fs::path& folder) {
    field->setText(NameToText(BytesOfPath(folder)));
    field->setCursorPosition(0);  // also when the text was already there
}

// Where archives go unless the user says otherwise: the desktop's
// Documents folder, else the home folder.
fs::path DefaultOutputFolder() {
    // Qt writes these with "/" on every platform; the field shows the
    // platform's own separator.
    const QString documents =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    std::error_code ec;
    if (!documents.isEmpty() && documents != home && fs::is_directory(PathFromBytes(TextToName(documents)), ec))
        return PathFromBytes(TextToName(documents));
    return PathFromBytes(TextToName(home));
}

// What a user knows the place an install was found in by: "Wine: ~/.wine".
std::string PlaceOf(const fs::path& install, const std::vector<GamePlace>& places) {
    // Compared name by name, so that "/games/Dravik2" is not in "/games/Dravik"
    // and either separator of Windows counts.
    const auto depthIn = [&](const fs::path& folder) -> std::optional<std::size_t> {
        std::size_t depth = 0;
        auto name = install.begin();
        for (const fs::path& part : folder) {
            if (part.empty()) continue;  // after a trailing separator
            if (name == install.end() || *name != part) return std::nullopt;
            ++name, ++depth;
        }
        return depth;
    };
    const GamePlace* best = nullptr;
    std::size_t bestDepth = 0;
    for (const GamePlace& place : places) {
        const std::optional<std::size_t> depth = depthIn(place.folder.lexically_normal());
        if (depth && (!best || *depth > bestDepth)) best = &place, bestDepth = *depth;
    }
    return best ? best->label : std::string();
}

// The places looked in, counted in words: "Wine prefix and Steam library",
// "two Wine prefixes and three Steam libraries", kinds in the order they
// were looked in.
QString CountedPlaces(const std::vector<GamePlace>& places) {
    struct Kind {
        PlaceKind kind;
        const char* one;
        const char* many;
    };
    static constexpr Kind kKinds[] = {{PlaceKind::WinePrefix, "Wine prefix", "Wine prefixes"},
                                      {PlaceKind::SteamLibrary, "Steam library", "Steam libraries"},
                                      {PlaceKind::ProtonPrefix, "Proton prefix", "Proton prefixes"},
                                      {PlaceKind::ProgramFolder, "program folder", "program folders"}};
    static constexpr const char* kWords[] = {"",    "one",   "two",   "three", "four",   "five",  "six",
                                             "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    QStringList counted;
    for (const Kind& kind : kKinds) {
        const auto count = static_cast<std::size_t>(
            std::count_if(places.begin(), places.end(), [&](const GamePlace& p) { return p.kind == kind.kind; }));
        if (count == 0) continue;
        if (count == 1) {
            counted << QString::fromLatin1(kind.one);
            continue;
        }
        const QString number = count < std::size(kWords) ? QString::fromLatin1(kWords[count]) : QString::number(count);
        counted << number + QLatin1Char(' ') + QString::fromLatin1(kind.many);
    }
    const QString last = counted.isEmpty() ? QString() : counted.takeLast();
    return counted.isEmpty() ? last : counted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// A first start's note under the fields, grown to hold all of its lines;
// the dialog grows with it.
void ShowWrapped(QLabel& label, QDialog& dialog, const QString& text) {
    label.setText(text);
    const int height = std::max(label.height(), label.heightForWidth(label.width()));
    label.resize(label.width(), height);
    dialog.setFixedSize(dialog.width(), std::max(dialog.height(), label.y() + height + 4));
}

}  // namespace

TFormPath::TFormPath(RunTimeState& state, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), state_(state), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FormPath"));
    setWindowTitle(QStringLiteral("Setup Directories"));
    setFixedSize(425, 128);

    Label1 = Label("Label1", "Dravik Install Directory:", this, 8);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);
    Label2 = Label("Label2", "Default Map Directory:", this, 36);
    Label3 = Label("Label3", "Default Output Directory:", this, 64);
    EditInstall = Field("EditInstall", this, 8);
    EditMap = Field("EditMap", this, 36);
    EditOutput = Field("EditOutput", this, 64);
    BtnInstall = Button("BtnInstall", "...", this, 392, 8, 25);
    BtnMap = Button("BtnMap", "...", this, 392, 36, 25);
    BtnOutput = Button("BtnOutput", "...", this, 392, 64, 25);
    BtnOK = Button("BtnOK", "OK", this, 342, 96, 75);
    BtnOK->setFixedHeight(25);
    BtnOK->setDefault(true);
    // Left of OK, so the dialog keeps its size; shown at a first start only.
    LabelFound = new QLabel(this);
    LabelFound->setObjectName(QStringLiteral("LabelFound"));
    LabelFound->setGeometry(8, 92, 326, 32);
    LabelFound->setWordWrap(true);
    LabelFound->hide();
    ComboBoxFound = new QComboBox(this);
    ComboBoxFound->setObjectName(QStringLiteral("ComboBoxFound"));
    ComboBoxFound->setGeometry(46, 98, 288, 21);
    ComboBoxFound->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxFound->hide();

    connect(BtnInstall, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormPath::BtnInstallClick));
    connect(BtnMap, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormPath::BtnMapClick));
    connect(BtnOutput, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormPath::BtnOutputClick));
    connect(BtnOK, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormPath::BtnOKClick));
    connect(ComboBoxFound, &QComboBox::activated, this,
            [this](int row) { RunHandler(dialogs_, [&] { ComboBoxFoundChange(row); }); });

    // Row by row; the first control a user can change has the focus.
    setTabOrder(EditInstall, BtnInstall);
    setTabOrder(BtnInstall, EditMap);
    setTabOrder(EditMap, BtnMap);
    setTabOrder(BtnMap, EditOutput);
    setTabOrder(EditOutput, BtnOutput);
    setTabOrder(BtnOutput, ComboBoxFound);
    setTabOrder(ComboBoxFound, BtnOK);
    BtnInstall->setFocus();

    // On the screen, not on the main window: at the first start that window
    // is not shown yet.
    CentreOnScreen(*this);
    // Start-up opens the dialog when the working folder has no settings
    // file, before the main window shows; the menu opens it over that window.
    firstStart_ = !SettingsFile::InFolder(state_.workingFolder).exists() &&
                  !(parentWidget() && parentWidget()->isVisible());
    FormCreate();
    // A second instance closes the dialog at once: nobody waits for a search.
    if (firstStart_ && !dialogs_.endRequested()) {
        FindGame();
        // A first OK that succeeds: archives go to Documents unless changed.
        if (EditOutput->text().isEmpty()) Show(EditOutput, DefaultOutputFolder());
    }
}

void TFormPath::FormCreate() {
    const SettingsFile settings = SettingsFile::InFolder(state_.workingFolder);
    EditInstall->setText(NameToText(settings.read(kPathSection, "DravikInstallDir", "")));
    EditOutput->setText(NameToText(settings.read(kPathSection, "DefaultOutputDir", "")));
    EditMap->setText(NameToText(settings.read(kPathSection, "DefaultMapDir", "")));
}

void TFormPath::FindGame() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<GamePlace> places = WindowsGamePlaces(PlaceEnvironment::FromProcess());
    foundInstalls_ = FindGameInstalls(places);
    QGuiApplication::restoreOverrideCursor();
    LabelFound->show();
    if (foundInstalls_.empty()) {
        // Where it looked, and what to pick instead.
        QStringList looked;
        for (const GamePlace& place : places) looked << NameToText(place.label);
        const QString where = places.size() == 1 ? QStringLiteral("is not in the %1 here").arg(CountedPlaces(places))
                                                 : QStringLiteral("is in none of the %1 here").arg(CountedPlaces(places));
        ShowWrapped(*LabelFound, *this,
                    places.empty()
                        ? QStringLiteral("No Wine prefix or Steam library found here. With the first \"...\", choose "
                                         "the folder that holds Dravik.exe.")
                        : QStringLiteral("Dravik.exe %1. With the first \"...\", choose the folder that holds it.")
                              .arg(where));
        LabelFound->setToolTip(looked.isEmpty() ? QString()
                                                : QStringLiteral("Looked in:\n") + looked.join(QLatin1Char('\n')));
        return;
    }
    const fs::path home = PlaceEnvironment::FromProcess().home;
    // One install is filled in as choosing it would; the user still
    // confirms with OK.
    if (foundInstalls_.size() == 1) {
        LabelFound->setText(QStringLiteral("Found the game in %1.").arg(NameToText(PlaceOf(foundInstalls_[0], places))));
        LabelFound->setToolTip(NameToText(BytesOfPath(foundInstalls_[0])));
        Show(EditInstall, foundInstalls_.front());
        if (EditMap->text().isEmpty()) Show(EditMap, foundInstalls_.front() / "main" / "maps");
        return;
    }
    // Several: the user picks one here (they are offered in the install
    // picker's drive list as well).
    LabelFound->setText(QStringLiteral("Found:"));
    LabelFound->setGeometry(8, 100, 36, 16);
    ComboBoxFound->addItem(QStringLiteral("%1 installs of the game; choose one").arg(foundInstalls_.size()));
    for (const fs::path& install : foundInstalls_) {
        const std::string place = PlaceOf(install, places);
        ComboBoxFound->addItem(NameToText((place.empty() ? std::string() : place + " \u2014 ") + ShortPath(install, home)),
                               QByteArray::fromStdString(BytesOfPath(install)));
        ComboBoxFound->setItemData(ComboBoxFound->count() - 1, NameToText(BytesOfPath(install)), Qt::ToolTipRole);
    }
    ComboBoxFound->show();
}

void TFormPath::ComboBoxFoundChange(int row) {
    if (row <= 0 || row > static_cast<int>(foundInstalls_.size())) return;
    const fs::path install = foundInstalls_[static_cast<std::size_t>(row - 1)];
    // The map field follows the pick while it holds what an earlier pick
    // (or nothing) put there; a map folder the user chose stays.
    const QString map = EditMap->text();
    bool mapFromPick = map.isEmpty();
    for (const fs::path& other : foundInstalls_)
        mapFromPick = mapFromPick || map == NameToText(BytesOfPath(other / "main" / "maps"));
    Show(EditInstall, install);
    if (mapFromPick) Show(EditMap, install / "main" / "maps");
}

void TFormPath::reject() {
    if (firstStart_) dialogs_.requestEnd();
    QDialog::reject();
}

void TFormPath::StartPicker(TFormPathDlg& picker, const std::optional<fs::path>& folder) const {
    if (folder)
        picker.DirectoryListBox->SetFolder(*folder);
    else if (!state_.pickerHome.empty())
        picker.DirectoryListBox->SetFolder(state_.pickerHome);
}

void TFormPath::BtnInstallClick() {
    TFormPathDlg picker(dialogs_, this);
    picker.setWindowTitle(QString::fromLatin1(kInstallPickerCaption));
    picker.HideCreate();
    picker.OfferInstalls(foundInstalls_);
    StartPicker(picker, ExistingFolder(EditInstall));
    // Closed without OK, the picker may stand in a folder without the game,
    // which its OK would have refused: the install field stays as it was.
    if (dialogs_.runModal(picker) != QDialog::Accepted && !HoldsGameProgram(picker.Folder())) return;
    Show(EditInstall, picker.Folder());
    if (EditMap->text().isEmpty()) Show(EditMap, picker.Folder() / "main" / "maps");
}

void TFormPath::BtnMapClick() { ChooseFolder("Select Default Map Directory", EditMap); }

void TFormPath::BtnOutputClick() { ChooseFolder("Select Default Output Directory", EditOutput); }

void TFormPath::ChooseFolder(const char* caption, QLineEdit* field) {
    TFormPathDlg picker(dialogs_, this);
    picker.setWindowTitle(QString::fromLatin1(caption));
    std::optional<fs::path> start = ExistingFolder(field);
    // The install folder, when the field is empty; in a program started
    // from the menu also when the field names no folder, rather than the
    // hidden data folder.
    if (!start && (field->text().isEmpty() || !state_.pickerHome.empty())) start = ExistingFolder(EditInstall);
    StartPicker(picker, start);
    dialogs_.runModal(picker);
    Show(field, picker.Folder());
}

void TFormPath::BtnOKClick() {
    const struct {
        QLineEdit* field;
        const char* error;
    } required[] = {{EditInstall, "Incomplete Dravik Install Directory!"},
                    {EditOutput, "Incomplete Output Directory!"},
                    {EditMap, "Incomplete Map Directory!"}};
    for (const auto& [field, error] : required) {
        if (field->text().isEmpty()) {
            dialogs_.showMessage(MessageKind::Error, QString::fromLatin1(error));
            // Back to the button that fills the field.
            (field == EditInstall ? BtnInstall : field == EditOutput ? BtnOutput : BtnMap)->setFocus();
            return;
        }
    }
    // A name that orbx.ini could not give back is refused before the first
    // write: a line break in it would add lines of its own to the file.
    const struct {
        QLineEdit* field;
        const char* name;
    } stored[] = {{EditInstall, "Dravik Install Directory"},
                  {EditOutput, "Default Output Directory"},
                  {EditMap, "Default Map Directory"}};
    for (const auto& [field, name] : stored) {
        const std::string folder = TextToName(field->text());
        if (const auto fault = SettingsValueFault(folder)) {
            dialogs_.showMessage(MessageKind::Error,
                                 QStringLiteral("The %1 cannot be stored: the name of the folder \"%2\" %3, which "
                                                "orbx.ini cannot keep. Please choose another folder.")
                                     .arg(QString::fromLatin1(name), NameToText(WithVisibleLineBreaks(folder)),
                                          QString::fromStdString(*fault)));
            return;
        }
    }
    // Each run-time directory follows its own write, so a failed write
    // leaves the ones before it stored in both places.
    const SettingsFile settings = SettingsFile::InFolder(state_.workingFolder);
    const std::string install = TextToName(EditInstall->text());
    settings.write(kPathSection, "DravikInstallDir", install);
    state_.installDir = install;
    const std::string output = TextToName(EditOutput->text());
    settings.write(kPathSection, "DefaultOutputDir", output);
    state_.outputDir = output;
    const std::string map = TextToName(EditMap->text());
    settings.write(kPathSection, "DefaultMapDir", map);
    state_.mapDir = map;
    accept();
}

}  // namespace orbx::ui
