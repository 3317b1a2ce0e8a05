// The map list's and the include list's Load and Save: the choosers, the
// list files and what a loaded list sets going.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"
#include "ui/main_window/main_form.h"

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

// Under --workspace the next Load or Save starts in the list's folder.
void RememberListFolder(WorkspaceModel& model, const ChosenFile& chosen) {
    model.RememberListFolder(PathFromBytes(TextToName(chosen.path)));
}

FileChooserSetup ChooserSetup(const ListFileKind& kind, const QString& title, const WorkspaceModel& model) {
    FileChooserSetup setup;
    setup.title = title;
    setup.startFolder = NameToText(BytesOfPath(model.ListChooserFolder()));
    setup.filter = QString::fromLatin1(kind.filter);
    setup.defaultExtension = QString::fromLatin1(kind.extension);
    return setup;
}

// The open chooser starts with an empty name field: the user picks afresh.
std::optional<ChosenFile> ChooseListToLoad(const ListFileKind& kind, const WorkspaceModel& model,
                                           UserDialogs& dialogs) {
    auto chosen = dialogs.chooseOpenFile(ChooserSetup(kind, QString::fromLatin1(kind.loadTitle), model));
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
void SaveList(const ListFileKind& kind, const std::vector<std::string>& entries, UserDialogs& dialogs,
              WorkspaceModel& model) {
    FileChooserSetup setup = ChooserSetup(kind, QString::fromLatin1(kind.saveTitle), model);
    setup.fileName = NameToText(model.SaveName());
    setup.confirmOverwrite = true;
    auto chosen = dialogs.chooseSaveFile(setup);
    if (!chosen) return;
    model.SetSaveName(TextToName(chosen->path));
    RememberListFolder(model, *chosen);
    if (!WriteListFile(TextToName(chosen->path), entries))
        throw std::runtime_error("Cannot create file " + chosen->path.toStdString());
}

}  // namespace

void TMainForm::SpdBtnLoadClick() {
    if (auto chosen = ChooseListToLoad(kMapListFile, model_, context_.dialogs)) LoadMapListFile(*chosen);
}

// Chosen in the chooser or opened from outside (the file manager, a
// hand-over): either way the next Load starts in the list's folder.
void TMainForm::LoadMapListFile(const ChosenFile& chosen) {
    RememberListFolder(model_, chosen);
    model_.LoadMapList(ReadListOrFail(chosen));
}

void TMainForm::SpdBtnSaveClick() {
    SaveList(kMapListFile, model_.MapList(), context_.dialogs, model_);
}

void TMainForm::BtnLoadClick() {
    if (auto chosen = ChooseListToLoad(kIncludeListFile, model_, context_.dialogs))
        LoadIncludeListFile(*chosen);
    else
        UpdateIncludeButtons();  // also after Cancel
}

void TMainForm::LoadIncludeListFile(const ChosenFile& chosen) {
    RememberListFolder(model_, chosen);
    model_.LoadIncludeList([&chosen] { return ReadListOrFail(chosen); });
    UpdateIncludeButtons();
}

void TMainForm::BtnSaveClick() {
    SaveList(kIncludeListFile, model_.IncludeList(), context_.dialogs, model_);
}

}  // namespace orbx::ui
