#include "workspace/workspace_model.h"

#include <exception>
#include <system_error>
#include <utility>

#include "analysis/game_archives.h"
#include "analysis/include_rules.h"
#include "analysis/stock_lists.h"
#include "app/workspace.h"
#include "platform/path_bytes.h"
#include "common/settings.h"
#include "packaging/packing_cache.h"

namespace orbx {

WorkspaceModel::WorkspaceModel(RunTimeState& state, WorkspaceView& view, MessageSink& messages)
    : state_(state), view_(view), messages_(messages) {}

// ---- The lists

void WorkspaceModel::AddToIncludeList(const std::string& entry) {
    include_.push_back(entry);
    view_.IncludeEntryAdded(entry);
}

namespace {

constexpr const char* kFilesSection = "Files";
constexpr const char* kLastListFolderKey = "LastListFolder";

}  // namespace

std::filesystem::path WorkspaceModel::ListChooserFolder() const {
    namespace fs = std::filesystem;
    if (state_.pickerHome.empty()) return state_.workingFolder;
    // orbx.ini can be edited by hand: the folder must still be one.
    const fs::path last =
        PathFromBytes(SettingsFile::InFolder(state_.workingFolder).read(kFilesSection, kLastListFolderKey, ""));
    std::error_code ec;
    if (last.is_absolute() && fs::is_directory(last, ec)) return last;
    return state_.pickerHome;
}

void WorkspaceModel::RememberListFolder(const std::filesystem::path& listFile) {
    if (state_.pickerHome.empty()) return;
    const std::string folder = BytesOfPath(listFile.parent_path());
    if (SettingsValueFault(folder)) return;  // a name orbx.ini cannot keep: not remembered
    try {
        SettingsFile::InFolder(state_.workingFolder).write(kFilesSection, kLastListFolderKey, folder);
    } catch (const std::exception&) {
        // A convenience only: the list itself was loaded or saved.
    }
}

// ---- The commands

void WorkspaceModel::AddMaps(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (!maps_.Has(name)) maps_.Add(name);
    view_.UpdateMapButtons();
    ScanMaps();
    view_.RefreshPackageGrid();
}

void WorkspaceModel::RemoveMaps(const std::vector<std::size_t>& rows) {
    maps_.RemoveRows(rows);
    view_.UpdateMapButtons();
    ScanMaps();
    view_.RefreshPackageGrid();
    view_.ClearPreviewIfNoMaps();
}

void WorkspaceModel::ClearMaps() {
    maps_.Clear();
    view_.UpdateMapButtons();
    ScanMaps();
    view_.RefreshPackageGrid();
    view_.ClearPreviewIfNoMaps();
}

void WorkspaceModel::SwitchClicked() {
    if (maps_.Size() == 0) return;
    view_.UpdateMapButtons();
    ScanMaps();
    view_.RefreshPackageGrid();
}

void WorkspaceModel::LoadMapList(std::vector<std::string> names) {
    maps_.Replace(std::move(names));
    view_.UpdateMapButtons();
    ScanMaps();
    view_.RefreshPackageGrid();
    view_.ClearPreviewIfNoMaps();
}

void WorkspaceModel::RemoveIncludeEntries(const std::vector<std::size_t>& rows) {
    if (!rows.empty()) {
        for (const std::size_t row : rows) RemoveIncludeEntry(include_[row], MapList(), state_.packageList);
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            include_.erase(include_.begin() + static_cast<std::ptrdiff_t>(*row));
        view_.IncludeRowsRemoved(rows);
    }
    view_.UpdateIncludeButtons();
    view_.RefreshPackageGrid();
}

void WorkspaceModel::ClearIncludeList() {
    std::vector<std::size_t> all(include_.size());
    for (std::size_t row = 0; row < all.size(); ++row) all[row] = row;
    RemoveIncludeEntries(all);
    view_.UpdateIncludeButtons();
}

void WorkspaceModel::LoadIncludeList(const std::function<std::vector<std::string>()>& read) {
    if (!include_.empty()) ClearIncludeList();
    const std::vector<std::string> entries = read();
    for (const auto& entry : entries) AddToIncludeList(entry);
    for (const auto& entry : entries) AddIncludeEntry(entry, MapList(), state_.packageList);
    view_.RefreshPackageGrid();
}

void WorkspaceModel::IncludeDialogAccepted() { view_.RefreshPackageGrid(); }

void WorkspaceModel::ScanMaps() {
    ScanInput input;
    input.mapDir = state_.mapDir;
    input.switches = view_.Switches();
    input.stock = &state_.stock;
    input.includeList = include_;
    input.namedMissingMaps = namedMissingMaps_;
    input.sources = &state_.packageSources;

    std::vector<std::string> maps = MapList();
    // The install may have changed since the last scan: its archives are
    // read again, once for the whole scan.
    ReadArchiveStockForScan(state_.workingFolder, state_.installDir, state_.stock, messages_);
    const ScanResult result = orbx::ScanMaps(input, maps, state_.packageList, state_.mapResources, Busy(), messages_);
    // The scan has shown which maps are missing; they leave the list now.
    maps_.RemoveRows(result.missing);
    view_.MapListScanned();
}

std::vector<EntrySource> WorkspaceModel::SourcesOf(const std::string& entry) const {
    std::vector<EntrySource> sources = state_.packageSources.of(entry);
    EntrySources included;
    AddIncludeSources(include_, MapList(), included);
    const auto& more = included.of(entry);
    sources.insert(sources.end(), more.begin(), more.end());
    return sources;
}

// ---- Stock Lists from Install

namespace {

// Whether the install holds anything stock lists can be made from.
bool HoldsStockContent(const std::filesystem::path& installDir) {
    if (installDir.empty()) return false;
    return !FindGameArchives(installDir).empty() ||
           MissingStockFolders(installDir).size() < std::size(kStockFolders);
}

}  // namespace

bool WorkspaceModel::OfferStockListsAtStart(bool firstStart) const {
    if (!firstStart && !HoldsShippedStockLists(state_.workingFolder)) return false;
    return HoldsStockContent(state_.installDir);
}

WorkspaceModel::StockListsOutcome WorkspaceModel::MakeStockLists(bool looseFolders) {
    StockListsOutcome outcome;
    outcome.stock =
        CollectInstallStock(state_.installDir, {.archives = true, .looseFolders = looseFolders}, messages_);
    if (outcome.stock.archiveFailed) {
        outcome.result = StockListsOutcome::Result::ArchiveUnreadable;
        return outcome;
    }
    if (const auto failed = ReplaceStockListsKeepingCopies(state_.workingFolder, outcome.stock.lists)) {
        outcome.result = StockListsOutcome::Result::NotWritten;
        outcome.unwritable = *failed;
        return outcome;
    }
    state_.stock = StockLists();
    LoadStockLists(state_.workingFolder, state_.stock, messages_);
    return outcome;
}

// ---- Make Zip

void WorkspaceModel::CountProgress(ProgressKind kind, const std::string& fileName, std::int64_t value) {
    progress_.onProgress(kind, fileName, value);
}

bool WorkspaceModel::RequestCloseAfterPacking() {
    if (!packing_) return false;
    closeRequested_ = true;
    return true;
}

namespace {

// The window locked, and the session marked, from the moment the files are
// packed until the pack is over, however it ends.
class PackingLock {
public:
    PackingLock(MakeZipView& view, bool& packing, bool& closeRequested)
        : view_(view), packing_(packing), closeRequested_(closeRequested) {
        packing_ = true;
        closeRequested_ = false;
        view_.LockForPacking();
    }
    ~PackingLock() {
        view_.UnlockAfterPacking();
        packing_ = false;
    }
    PackingLock(const PackingLock&) = delete;
    PackingLock& operator=(const PackingLock&) = delete;

private:
    MakeZipView& view_;
    bool& packing_;
    bool& closeRequested_;
};

// The progress window and the status text from their opening until the
// pack is over, however it ends.
class PackingShown {
public:
    explicit PackingShown(MakeZipView& view) : view_(view) { view_.ShowPacking(); }
    ~PackingShown() { Close(); }
    PackingShown(const PackingShown&) = delete;
    PackingShown& operator=(const PackingShown&) = delete;
    void Close() {
        if (std::exchange(open_, false)) view_.ClosePacking();
    }

private:
    MakeZipView& view_;
    bool open_ = true;
};

}  // namespace

void WorkspaceModel::MakeZip(MakeZipView& view) {
    if (packing_) {
        view.AnswerSecondMakeZip();
        return;
    }
    const bool fileId = view.FileIdOn();
    std::optional<TemporaryDescription> description =
        fileId ? WriteTemporaryDescription(TemporaryFolder(state_.workingFolder), view.DescriptionBytes(), &messages_)
               : std::nullopt;
    if (fileId && !description) return;

    const auto chosen = view.ChooseArchive(state_.outputDir, saveName_);
    if (!chosen) return;
    saveName_ = chosen->shownName;

    MakeZipJob job;
    job.archivePath = chosen->archive;
    job.installDir = state_.installDir;
    job.packageList = {state_.packageList.begin(), state_.packageList.end()};
    job.workingFolder = state_.workingFolder;
    job.sourceDateEpoch = SourceDateEpoch();
    // The switches are read where their steps come: File_ID.diz as the
    // archive's writing starts (the window locks it from then on), Auto
    // Convert once the archive is written, since it may have been clicked
    // while the files were packed. Only a description written above is
    // packed.
    job.choices.packDescription = [&view] { return view.FileIdOn(); };
    job.choices.convert = [&view] { return view.AutoConvert(); };
    job.run = view.PackingRun();
    job.run.messages = &messages_;

    MakeZipOutcome outcome;
    bool closeAfter = false;
    {
        PackingLock lock(view, packing_, closeRequested_);
        // What the cache still has to write, and its eviction, go on after
        // the pack on a thread of their own: the window is not kept waiting.
        PackingCache cache(state_.workingFolder, true, {}, PackingCache::Finish::InBackground);
        job.run.cache = cache.cache();
        PackingShown shown(view);
        outcome = PackIntoArchive(zip_, job, description ? &*description : nullptr);
        shown.Close();
        closeAfter = closeRequested_;
    }
    description.reset();

    view.TellOutcome(outcome);
    if (closeAfter) view.CloseWindow();
}

}  // namespace orbx
