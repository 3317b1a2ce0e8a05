#pragma once
// The workspace behind the main window, without the window: the map list,
// the include list and the package they make, the order in which each
// command's steps run (the scan, the include rules, the refresh), and the
// Make Zip session with the zip preferences, the progress counters and the
// save chooser's last name, which live for the whole run. The window shows
// what the model holds, turns each user action into one of its commands
// and is told, through WorkspaceView, which of its parts to bring up to
// date at each step.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/scan.h"
#include "analysis/stock_lists.h"
#include "app/state.h"
#include "common/messages.h"
#include "packaging/make_zip_run.h"
#include "packaging/progress.h"
#include "packaging/zip_component.h"
#include "workspace/map_names.h"

namespace orbx {

// The window's part of the commands: the steps that show what changed, and
// the switches as the user has set them when a step reads them.
class WorkspaceView {
public:
    virtual ~WorkspaceView() = default;
    virtual ScanSwitches Switches() const = 0;
    virtual void UpdateMapButtons() = 0;
    virtual void UpdateIncludeButtons() = 0;
    // The package list may have changed: the grid and Make Zip follow it.
    virtual void RefreshPackageGrid() = 0;
    virtual void ClearPreviewIfNoMaps() = 0;
    // The scan is over and its missing maps have left the map list.
    virtual void MapListScanned() = 0;
    virtual void IncludeEntryAdded(const std::string& entry) = 0;
    // Rows ascending, each once.
    virtual void IncludeRowsRemoved(const std::vector<std::size_t>& rows) = 0;
};

// The window's steps of Make Zip, each asked for where its turn comes.
class MakeZipView {
public:
    struct Chosen {
        std::string shownName;  // the bytes of the name as chosen, offered again next time
        std::filesystem::path archive;
    };
    virtual ~MakeZipView() = default;
    // A Make Zip asked for while one packs gets only this.
    virtual void AnswerSecondMakeZip() = 0;
    // Read at the start, and again as the archive's writing starts.
    virtual bool FileIdOn() const = 0;
    // Read once the archive is written: it may be clicked while packing.
    virtual bool AutoConvert() const = 0;
    virtual std::string DescriptionBytes() const = 0;
    virtual std::optional<Chosen> ChooseArchive(const std::string& outputDir, const std::string& lastName) = 0;
    // Pending events and the busy cursor of one run.
    virtual ZipRun PackingRun() = 0;
    virtual void LockForPacking() = 0;
    virtual void UnlockAfterPacking() = 0;
    // The progress window and the status text, around the pack.
    virtual void ShowPacking() = 0;
    virtual void ClosePacking() = 0;
    virtual void TellOutcome(const MakeZipOutcome& outcome) = 0;
    virtual void CloseWindow() = 0;
};

class WorkspaceModel {
public:
    // state holds what the whole run shares (directories, stock lists, the
    // package list); messages shows what a command has to say.
    WorkspaceModel(RunTimeState& state, WorkspaceView& view, MessageSink& messages);
    WorkspaceModel(const WorkspaceModel&) = delete;
    WorkspaceModel& operator=(const WorkspaceModel&) = delete;

    RunTimeState& State() { return state_; }
    const RunTimeState& State() const { return state_; }
    // The scans show the busy window from the moment there is one.
    void SetBusyWindow(BusyWindow* busy) { busy_ = busy; }
    // How many missing maps a scan's message names; the rest are counted.
    void SetNamedMissingMaps(std::size_t named) { namedMissingMaps_ = named; }

    // ---- The lists
    MapNames& Maps() { return maps_; }
    const std::vector<std::string>& MapList() const { return maps_.Names(); }
    const std::vector<std::string>& IncludeList() const { return include_; }
    // The include list keeps its order and its repeats: the entry goes at
    // its end, as given, and the package stays as it is (the also-include
    // dialog changes the package itself).
    void AddToIncludeList(const std::string& entry);

    // Where the list files' choosers start: the working folder; for a
    // program started from the menu (a picker home set), whose working
    // folder is its own hidden data folder where no user keeps lists, the
    // folder of the list last loaded or saved, else the home folder.
    std::filesystem::path ListChooserFolder() const;
    // The folder of a list file just loaded or saved, remembered in orbx.ini
    // for a program started from the menu; a convenience only, so a folder
    // that cannot be kept is not.
    void RememberListFolder(const std::filesystem::path& listFile);

    // ---- The commands, each with its steps in their order
    // The map list's Add: each name not there yet joins the list, then the
    // scan and the refresh.
    void AddMaps(const std::vector<std::string>& names);
    // Rows ascending, each once; then the scan, the refresh and the preview.
    void RemoveMaps(const std::vector<std::size_t>& rows);
    void ClearMaps();
    // A switch of the scan was clicked; with no maps the new state waits
    // for the next scan.
    void SwitchClicked();
    // A loaded map list replaces the list, repeats kept.
    void LoadMapList(std::vector<std::string> names);
    // The rule of each row leaves the package, then the rows the list.
    void RemoveIncludeEntries(const std::vector<std::size_t>& rows);
    void ClearIncludeList();
    // The old entries' contributions leave first, so an entry list that
    // cannot be read (read throws) leaves the include list empty. The
    // entries go into the package as it stands: no scan.
    void LoadIncludeList(const std::function<std::vector<std::string>()>& read);
    // The also-include dialog was closed with OK: it has changed the
    // package list itself, so no scan.
    void IncludeDialogAccepted();
    // Rebuilds the package list from the maps, the switches and the
    // include list; the missing maps leave the list.
    void ScanMaps();
    // Why an entry is in the package: what the last scan found in the maps,
    // then what the include list gives now (its edits change it in place).
    std::vector<EntrySource> SourcesOf(const std::string& entry) const;

    // ---- Stock Lists from Install
    // At a first start, or while the working folder holds the shipped
    // lists, the lists are offered when the install has stock content. The
    // working folder's lists come first: once they are the user's own, as
    // at nearly every start, the install is not looked at.
    bool OfferStockListsAtStart(bool firstStart) const;
    struct StockListsOutcome {
        enum class Result { Written, ArchiveUnreadable, NotWritten } result = Result::Written;
        InstallStock stock;                   // what was collected
        std::filesystem::path unwritable;     // for NotWritten
    };
    // Collects the install's stock and writes the lists, keeping copies of
    // the old ones; the next scan uses them, nothing is rescanned now.
    // Lists that miss an archive's names would let its files into
    // packages, so an archive that cannot be read writes none.
    StockListsOutcome MakeStockLists(bool looseFolders);

    // ---- Make Zip
    // The save chooser's name, as bytes: the name last chosen in it by any
    // command (map and include list Save, Make Zip), offered again next time.
    const std::string& SaveName() const { return saveName_; }
    void SetSaveName(std::string name) { saveName_ = std::move(name); }
    // Its settings carry over from one Make Zip to the next, and so does
    // the stub path a conversion found.
    ZipPreferences& Zip() { return zip_; }
    // The packing counters, which live for the run, not for one window.
    const PackingProgress& Progress() const { return progress_; }
    void CountProgress(ProgressKind kind, const std::string& fileName, std::int64_t value);

    // The steps of Make Zip in their order. While one packs, a second
    // request only gets its answer.
    void MakeZip(MakeZipView& view);
    bool Packing() const { return packing_; }
    // A close asked for while packing: it comes once Make Zip has told
    // what became of the archive. False when nothing packs.
    bool RequestCloseAfterPacking();

private:
    BusyWindow& Busy() { return busy_ ? *busy_ : noBusy_; }

    RunTimeState& state_;
    WorkspaceView& view_;
    MessageSink& messages_;
    BusyWindow* busy_ = nullptr;
    NoBusyWindow noBusy_;
    std::size_t namedMissingMaps_ = ScanInput().namedMissingMaps;
    MapNames maps_;
    std::vector<std::string> include_;
    std::string saveName_;
    ZipPreferences zip_;
    PackingProgress progress_;
    bool packing_ = false;
    bool closeRequested_ = false;
};

}  // namespace orbx
