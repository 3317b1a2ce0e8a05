#pragma once
// TMainForm, the workspace window: the map list with its switches on the
// left, the package contents grid, the include list and the preview on the
// right. The window holds the controls and their handlers; each handler
// hands the user's action to the workspace model (workspace/), which runs
// the command's operations in their order and calls back the window's own
// (UpdateMapButtons, RefreshPackageGrid, ClearPreviewIfNoMaps, ...).

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUrl>

#include "common/messages.h"
#include "platform/running_marker.h"
#include "app/state.h"
#include "packaging/progress.h"
#include "ui/dialogs/user_dialogs.h"
#include "workspace/workspace_model.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolBar;
class QToolButton;
class QFrame;

namespace orbx::ui {

class MapListModel;
class SoundPlayer;
class TFormFileId;
class TImageArea;
class TOpenMapDialog;
class TProgressForm;
class TSortGrid;

struct MainFormContext {
    RunTimeState& state;
    UserDialogs& dialogs;
    SoundPlayer& sound;
    // Where the running marker is registered.
    std::filesystem::path markerFolder = RunningMarker::DefaultFolder();
    // The screen size for CentreWindow; empty means the primary screen's.
    std::function<QSize()> screenSize;
    // Where start-up says that the single-instance guard is off.
    std::ostream* diagnostics = &std::cerr;
};

class TMainForm final : public QMainWindow, private WorkspaceView {
    Q_OBJECT
public:
    // Runs the creation step: the running marker, the working folder, the
    // grid, the directories from orbx.ini and the stock lists.
    explicit TMainForm(MainFormContext context, QWidget* parent = nullptr);
    // The destruction step: removes the running marker if this window holds it.
    ~TMainForm() override;

    // The windows that live for the whole run, made right after this one.
    void SetOpenMapDialog(TOpenMapDialog* dialog) { openMapDialog_ = dialog; }
    void SetBusyWindow(BusyWindow* busy);
    void SetFileIdEditor(TFormFileId* editor) { fileIdEditor_ = editor; }
    TOpenMapDialog* OpenMapDialog() const { return openMapDialog_; }

    // Another instance was running at creation: the program is to end
    // without waiting for the user.
    bool EndRequested() const { return endRequested_; }
    bool HoldsRunningMarker() const { return marker_ != nullptr; }

    // The lists, the package and the Make Zip session the window shows.
    WorkspaceModel& Workspace() { return model_; }
    const WorkspaceModel& Workspace() const { return model_; }

    // ---- Operations
    void InitPackageGrid();
    void CentreWindow(int width, int height);
    void UpdateMapButtons() override;
    void UpdateIncludeButtons() override;
    void UpdateZipCommand();
    void ScanMaps() { model_.ScanMaps(); }
    void RefreshPackageGrid() override;
    void ClearPreviewIfNoMaps() override;

    // ---- Handlers
    void SpdBtnAddClick();
    // Map files dropped onto the map list.
    void ListBoxMapsDrop(const QList<QUrl>& urls);
    void SpdBtnDeleteClick();
    void SpdBtnClearClick();
    void SpdBtnLoadClick();
    void SpdBtnSaveClick();
    void CBCheckClick();
    void BtnAddClick();
    void BtnDeleteClick();
    void BtnClearClick();
    void BtnLoadClick();
    void BtnSaveClick();
    // What the two Load buttons do once a file is chosen; start-up loads
    // the list files named on the command line the same way.
    void LoadMapListFile(const ChosenFile& chosen);
    void LoadIncludeListFile(const ChosenFile& chosen);
    void BtnEditClick();
    void MMFileZipClick();
    void MMFileExitClick();
    void MMOptionDirClick();
    void MMOptionSfxClick();
    void MMOptionStockListsClick();
    void MMOptionAutoSfxClick();
    void MMWindow640Click();
    void MMWindow800Click();
    void MMWindow1024Click();
    void MMHelpAboutClick();
    void SortGridFilesSelectCell(TSortGrid& grid, int col, int row, bool& canSelect);
    // The zip component's progress events, counted by the workspace and
    // shown in the progress window.
    void ZipMasterProgress(ProgressKind kind, const std::string& fileName, std::int64_t value);

    // ---- While Make Zip packs
    // Turns off every command but the few that cannot disturb a pack (Auto
    // Convert, which Make Zip reads once the archive is written, the window
    // sizes, and Exit, whose close waits for the end) and refuses map files
    // dropped onto the map list. A command added to the window later is off
    // too. Unlocking puts each command back as it was.
    void LockForPacking();
    void UnlockAfterPacking();
    // The status line's one text, over its whole width.
    void SetStatusText(const QString& text);
    // The progress window exists, hidden, from OpenProgressWindow until
    // CloseProgressWindow destroys it; null outside.
    void OpenProgressWindow();
    void ShowProgressWindow();
    void CloseProgressWindow();
    TProgressForm* ProgressWindow() const { return progressForm_; }

    // ---- The switches as the user has set them
    bool AutoConvertToSfx() const;
    // The "File_ID.diz" switch: Make Zip packs the description when it is on.
    bool FileIdOn() const;
    // The description text that Make Zip packs as "File_Id.diz": the
    // File_Id.diz editor's text at this moment, as the bytes to pack.
    std::string DescriptionBytes() const;

    // The tool bar stays hidden for the whole run, so the window offers no
    // menu to show it.
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Stock Lists from Install: the dialog, then the lists written with
    // copies of the old ones; true when they were.
    bool MakeStockLists(bool offeredAtStart);
    // At a first start, or while the working folder holds the shipped
    // lists, offers to make them from an install that has stock content.
    void OfferStockListsAtStart(bool firstStart);
    void BuildWindow();
    void BuildMenu();
    void ConnectHandlers();
    void FormCreate();
    void FormClose();
    // Sizes and places the frame as the last CentreWindow asked, with the
    // frame's share as the window system reports it now.
    void PlaceFrame();
    BusyWindow& Busy() { return busy_ ? *busy_ : noBusy_; }
    RunTimeState& State() { return context_.state; }

    // What the workspace's commands show in the window.
    ScanSwitches Switches() const override;
    void MapListScanned() override;
    void IncludeEntryAdded(const std::string& entry) override;
    void IncludeRowsRemoved(const std::vector<std::size_t>& rows) override;

    MainFormContext context_;
    DialogsMessageSink messages_;
    WorkspaceModel model_;
    MapListModel* mapList_;
    std::unique_ptr<RunningMarker> marker_;
    bool endRequested_ = false;
    // The frame's place and size CentreWindow asked for; until the window
    // manager has framed the window, every change of its frame places it anew.
    QRect wantedFrame_;
    QMargins placedWithFrame_;
    bool framePending_ = false;
    TOpenMapDialog* openMapDialog_ = nullptr;
    BusyWindow* busy_ = nullptr;
    TFormFileId* fileIdEditor_ = nullptr;
    NoBusyWindow noBusy_;
    // The controls and the panels and menus that hold them, each with its
    // member's name as its object name (by which the tests find it).
    QFrame* PanelLT;
    QFrame* PanelR;
    QFrame* PanelRBL;
    QFrame* PanelRBLL;
    QFrame* PanelRT;
    QMenu* MMFile;
    QMenu* MMOption;
    QMenu* MMWindow;
    QMenu* MMhelp;
    QAction* N1;
    QToolBar* ToolBar;
    QStatusBar* StatusBar;
    QFrame* PanelL;
    QFrame* PanelLB;
    QFrame* PanelRB;
    QFrame* PanelRBR;
    QFrame* PanelRBLR;
    QLabel* PanelRBLLT;
    QLabel* PanelRTT;
    QToolButton* SpdBtnAdd;
    QToolButton* SpdBtnDelete;
    QToolButton* SpdBtnLoad;
    QToolButton* SpdBtnClear;
    QToolButton* SpdBtnSave;
    QGroupBox* GBCheckFor;
    QGroupBox* GBInclude;
    QCheckBox* CBSky;
    QCheckBox* CBSounds;
    QCheckBox* CBTextures;
    QCheckBox* CBBsp;
    QCheckBox* CBMap;
    QCheckBox* CBFileId;
    QPushButton* BtnEdit;
    QPushButton* BtnAdd;
    QPushButton* BtnDelete;
    QPushButton* BtnClear;
    QPushButton* BtnLoad;
    QPushButton* BtnSave;
    // Shows the workspace's map names.
    QListView* ListBoxMaps;
    QListWidget* ListBoxInclude;
    TSortGrid* SortGridFiles;
    TImageArea* Image;
    QAction* MMFileZip;
    QAction* MMFileExit;
    QAction* MMOptionDir;
    QAction* MMOptionSfx;
    QAction* MMOptionStockLists;
    QAction* MMOptionAutoSfx;
    QAction* MMWindow640;
    QAction* MMWindow800;
    QAction* MMWindow1024;
    QAction* MMHelpAbout;
    QLabel* statusText_ = nullptr;
    TProgressForm* progressForm_ = nullptr;
    // The commands the lock turned off, each with whether it was on.
    std::vector<std::pair<QPointer<QObject>, bool>> locked_;
    QObject* dropBlocker_ = nullptr;
};

}  // namespace orbx::ui
