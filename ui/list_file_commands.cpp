// The map list's and the include list's Load and Save: the choosers, the
// list files and what a loaded list sets going.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <QListWidget>

#include "analysis/include_rules.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "common/settings.h"
#include "ui/file_names.h"
#include "ui/main_form.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

struct ListFileKind {
    const char* loadTitle;
    const char* saveTitle;
    const char* filter;
    const char* extension;
};

constexpr ListFileKind kMapListFile{"Load Map List From...", "Save Map List To...", "Map list files (*.dml)|*.dml",
                                    "dml"};
constexpr ListFileKind kIncludeListFile{"Load Include List From...", "Save Include List To...",
                                        "Include list files (*.dil)|*.dil", "dil"};

// Where a program started from the menu remembers the folder of the list
// last loaded or saved: its working folder is its own hidden data folder,
// where no user keeps lists.
constexpr const char* kFilesSection = "Files";
constexpr const char* kLastListFolderKey = "LastListFolder";

// The working folder; under --workspace the folder last used, else home.
fs::path ListChooserFolder(const RunTimeState& state) {
    if (state.pickerHome.empty()) return state.workingFolder;
    // orbx.ini can be edited by hand: the folder must still be one.
    const fs::path last =
        PathFromBytes(SettingsFile::InFolder(state.workingFolder).read(kFilesSection, kLastListFolderKey, ""));
    std::error_code ec;
    if (last.is_absolute() && fs::is_directory(last, ec)) return last;
    return state.pickerHome;
}

void RememberListFolder(const RunTimeState& state, const ChosenFile& chosen) {
    if (state.pickerHome.empty()) return;
    const std::string folder = BytesOfPath(PathFromBytes(TextToName(chosen.path)).parent_path());
    if (SettingsValueFault(folder)) return;  // a name orbx.ini cannot keep: not remembered
    try {
        SettingsFile::InFolder(state.workingFolder).write(kFilesSection, kLastListFolderKey, folder);
    } catch (const std::exception&) {
        // A convenience only: the list itself was loaded or saved.
    }
}

FileChooserSetup ChooserSetup(const ListFileKind& kind, const QString& title, const RunTimeState& state) {
    FileChooserSetup setup;
    setup.title = title;
    setup.startFolder = NameToText(BytesOfPath(ListChooserFolder(state)));
    setup.filter = QString::fromLatin1(kind.filter);
    setup.defaultExtension = QString::fromLatin1(kind.extension);
    return setup;
}

// The open chooser starts with an empty name field: the user picks afresh.
std::optional<ChosenFile> ChooseListToLoad(const ListFileKind& kind, const RunTimeState& state,
                                           UserDialogs& dialogs) {
    auto chosen = dialogs.chooseOpenFile(ChooserSetup(kind, QString::fromLatin1(kind.loadTitle), state));
    if (chosen && chosen->extensionDiffers) {
        // A warning only: the load goes on once it is closed.
        dialogs.showMessage(MessageKind::Warning,
                            QStringLiteral("Loading a file with its extension name other than default '%1'\r\n"
                                           "is not suggested. You have been warned!")
                                .arg(QString::fromLatin1(kind.extension)));
    }
    return chosen;
}

std::vector<std::string> ReadListOrFail(const ChosenFile& chosen) {
    auto entries = ReadListFile(TextToName(chosen.path));
    if (!entries) throw std::runtime_error("Cannot open file " + chosen.path.toStdString());
    return std::move(*entries);
}

// The save chooser is shared with Make Zip: it offers the name last chosen
// in it by any command, and remembers this one.
void SaveList(const ListFileKind& kind, const std::vector<std::string>& entries, const RunTimeState& state,
              UserDialogs& dialogs, QString& lastSaveName) {
    FileChooserSetup setup = ChooserSetup(kind, QString::fromLatin1(kind.saveTitle), state);
    setup.fileName = lastSaveName;
    setup.confirmOverwrite = true;
    auto chosen = dialogs.chooseSaveFile(setup);
    if (!chosen) return;
    lastSaveName = chosen->path;
    RememberListFolder(state, *chosen);
    if (!WriteListFile(TextToName(chosen->path), entries))
        throw std::runtime_error("Cannot create file " + chosen->path.toStdString());
}

}  // namespace

void TMainForm::SpdBtnLoadClick() {
    if (auto chosen = ChooseListToLoad(kMapListFile, State(), context_.dialogs)) LoadMapListFile(*chosen);
}

// Chosen in the chooser or opened from outside (the file manager, a
// hand-over): either way the next Load starts in the list's folder.
void TMainForm::LoadMapListFile(const ChosenFile& chosen) {
    RememberListFolder(State(), chosen);
    ReplaceMapList(ReadListOrFail(chosen));
    UpdateMapButtons();
    ScanMaps();
    RefreshPackageGrid();
    ClearPreviewIfNoMaps();
}

void TMainForm::SpdBtnSaveClick() { SaveList(kMapListFile, MapList(), State(), context_.dialogs, SaveDialogFileName); }

void TMainForm::BtnLoadClick() {
    if (auto chosen = ChooseListToLoad(kIncludeListFile, State(), context_.dialogs))
        LoadIncludeListFile(*chosen);
    else
        UpdateIncludeButtons();  // also after Cancel
}

void TMainForm::LoadIncludeListFile(const ChosenFile& chosen) {
    RememberListFolder(State(), chosen);
    LoadIncludeListEntries(chosen);
    UpdateIncludeButtons();
}

void TMainForm::LoadIncludeListEntries(const ChosenFile& chosen) {
    // The old entries' contributions leave first; a file that cannot be
    // read then leaves the list empty.
    if (ListBoxInclude->count() > 0) BtnClearClick();
    const std::vector<std::string> entries = ReadListOrFail(chosen);
    for (const auto& entry : entries) AddToIncludeList(NameToText(entry));
    // No scan: the entries go into the package list as it stands.
    const std::vector<std::string> maps = MapList();
    for (const auto& entry : entries) AddIncludeEntry(entry, maps, State().packageList);
    RefreshPackageGrid();
}

void TMainForm::BtnSaveClick() {
    SaveList(kIncludeListFile, IncludeList(), State(), context_.dialogs, SaveDialogFileName);
}

}  // namespace orbx::ui
