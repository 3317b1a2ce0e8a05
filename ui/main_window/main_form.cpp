#include "ui/main_window/main_form.h"

#include <algorithm>
#include <system_error>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "analysis/stock_lists.h"
#include "common/settings.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "common/text.h"
#include "platform/trash.h"
#include "ui/shared/file_names.h"
#include "ui/package/image_loader.h"
#include "ui/main_window/map_drop.h"
#include "ui/main_window/map_list_model.h"
#include "ui/dialogs/open_map_dialog.h"
#include "ui/package/package_grid.h"
#include "ui/shared/placed_widgets.h"
#include "ui/package/preview.h"
#include "ui/make_zip/progress_form.h"
#include "ui/package/sort_grid.h"
#include "ui/start/stock_lists_at_start.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

QFrame* MakePanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

QVBoxLayout* Column(QWidget* panel, int margin = 0) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    return layout;
}

QHBoxLayout* Row(QWidget* panel) {
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QToolButton* FlatButton(const char* name, const char* caption, QWidget* parent, int left, int top) {
    auto* button = new QToolButton(parent);
    button->setText(QString::fromLatin1(caption));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    return Place(button, name, left, top, 41, 17);
}

QCheckBox* CheckBox(const char* name, const char* caption, QWidget* parent, int left, int top, int width, bool on) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setChecked(on);
    box->setFocusPolicy(Qt::ClickFocus);  // left out of the tab order
    return Place(box, name, left, top, width, 17);
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent, int left, int top, int width) {
    QPushButton* button = PushButton(name, caption, parent);
    button->setFocusPolicy(Qt::ClickFocus);  // left out of the tab order
    return Place(button, name, left, top, width, 17);
}

// A panel's caption over its list or grid: 25 pixels high, bold.
QLabel* CaptionLabel(const char* name, const char* text, QWidget* parent, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedHeight(25);
    label->setAlignment(alignment);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Drops onto the map list would change the package while it is packed.
class DropBlocker final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

void SetOn(QObject* control, bool on) {
    if (auto* action = qobject_cast<QAction*>(control)) action->setEnabled(on);
    else if (auto* widget = qobject_cast<QWidget*>(control)) widget->setEnabled(on);
}

bool IsOn(const QObject* control) {
    if (const auto* action = qobject_cast<const QAction*>(control)) return action->isEnabled();
    if (const auto* widget = qobject_cast<const QWidget*>(control)) return widget->isEnabled();
    return false;
}

// Whether a button is part of a list or grid (a header's corner button),
// which stays usable while the window is locked.
bool InsideItemView(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(w)) return true;
    return false;
}

template <typename List>
List* ListBox(const char* name, const char* hint, QWidget* parent) {
    auto* list = new List(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformItemSizes(true);
    list->setToolTip(QString::fromLatin1(hint));
    return list;
}

void SetEnabled(QWidget* control, bool on) { control->setEnabled(on); }

// Where a path shown in the grid is on disk: folders and file matched
// ignoring letter case where they do not exist as written.
fs::path OnDisk(const std::string& shownPath) {
    // A backslash is a separator where it is the shown one; on Linux it may
    // be part of a name.
    constexpr bool backslashSeparates = kShownSeparator == '\\';
    const fs::path shown = PathFromBytes(shownPath);
    if (!shown.is_absolute()) return ResolveUnder(fs::path("."), shownPath, backslashSeparates);
    // From the root down ("/", "C:\"), which is not itself looked up.
    const fs::path root = shown.root_path();
    return ResolveUnder(root, std::string_view(shownPath).substr(BytesOfPath(root).size()), backslashSeparates);
}

}  // namespace

TMainForm::TMainForm(MainFormContext context, QWidget* parent)
    : QMainWindow(parent),
      context_(std::move(context)),
      messages_(context_.dialogs),
      model_(context_.state, *this, messages_),
      mapList_(new MapListModel(model_.Maps(), this)) {
    model_.SetNamedMissingMaps(kNamedInABox);
    BuildWindow();
    BuildMenu();
    ConnectHandlers();
    AcceptMapDrops(ListBoxMaps, [this](const QList<QUrl>& urls) { ListBoxMapsDrop(urls); });
    ZipPreferences& zip = model_.Zip();
    zip.onProgress = [this](ProgressKind kind, const std::string& name, std::int64_t value) {
        ZipMasterProgress(kind, name, value);
    };
    // An archive replaced by its self-extracting program goes to the desktop's trash.
    zip.conversion.trash = MoveToTrash;
    FormCreate();
    CentreWindow(640, 480);
}

TMainForm::~TMainForm() {
    // Only the instance that registered the marker removes it.
    marker_.reset();
}

void TMainForm::SetBusyWindow(BusyWindow* busy) {
    busy_ = busy;
    model_.SetBusyWindow(busy);
}

void TMainForm::BuildWindow() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle));

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setEnabled(false);
    addToolBar(ToolBar);
    ToolBar->hide();
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->toggleViewAction()->setEnabled(false);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(19);
    setStatusBar(StatusBar);
    // A label of its own, because the menus' status tips would wipe a
    // status message.
    statusText_ = new QLabel(StatusBar);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    statusText_->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(statusText_, 1);

    auto* client = new QWidget(this);
    setCentralWidget(client);
    auto* clientRow = Row(client);

    // ---- Left: the map list above its buttons and switches.
    PanelL = MakePanel("PanelL", client);
    PanelL->setFixedWidth(161);
    clientRow->addWidget(PanelL);
    auto* leftColumn = Column(PanelL);

    PanelLT = MakePanel("PanelLT", PanelL);
    PanelLT->setToolTip(QStringLiteral("Map List"));
    auto* mapListLayout = Column(PanelLT, 4);
    ListBoxMaps = ListBox<QListView>("ListBoxMaps", "Map List", PanelLT);
    ListBoxMaps->setModel(mapList_);
    mapListLayout->addWidget(ListBoxMaps);
    leftColumn->addWidget(PanelLT, 1);

    PanelLB = MakePanel("PanelLB", PanelL);
    PanelLB->setFixedHeight(210);
    leftColumn->addWidget(PanelLB);
    SpdBtnAdd = FlatButton("SpdBtnAdd", "Add", PanelLB, 8, 4);
    SpdBtnDelete = FlatButton("SpdBtnDelete", "Delete", PanelLB, 56, 4);
    SpdBtnLoad = FlatButton("SpdBtnLoad", "Load", PanelLB, 112, 4);
    SpdBtnClear = FlatButton("SpdBtnClear", "Clear", PanelLB, 56, 28);
    SpdBtnSave = FlatButton("SpdBtnSave", "Save", PanelLB, 112, 28);

    GBCheckFor = Place(new QGroupBox(QStringLiteral("Check For"), PanelLB), "GBCheckFor", 8, 57, 145, 73);
    CBSky = CheckBox("CBSky", "Sky", GBCheckFor, 8, 16, 97, true);
    CBSounds = CheckBox("CBSounds", "Sounds", GBCheckFor, 8, 32, 97, true);
    CBTextures = CheckBox("CBTextures", "Textures", GBCheckFor, 8, 48, 97, true);

    GBInclude = Place(new QGroupBox(QStringLiteral("Include"), PanelLB), "GBInclude", 8, 136, 145, 73);
    CBBsp = CheckBox("CBBsp", ".bsp", GBInclude, 8, 16, 97, true);
    CBMap = CheckBox("CBMap", ".map", GBInclude, 8, 32, 97, false);
    CBFileId = CheckBox("CBFileId", "File_ID.diz", GBInclude, 8, 48, 78, false);
    BtnEdit = Button("BtnEdit", "Edit", GBInclude, 88, 48, 33);

    // ---- Right: the grid above the include list and the preview.
    PanelR = MakePanel("PanelR", client);
    clientRow->addWidget(PanelR, 1);
    auto* rightColumn = Column(PanelR);

    PanelRT = MakePanel("PanelRT", PanelR);
    rightColumn->addWidget(PanelRT, 1);
    auto* gridColumn = Column(PanelRT);
    PanelRTT = CaptionLabel("PanelRTT", "PACKAGE CONTENTS", PanelRT, Qt::AlignCenter);
    PanelRTT->setAutoFillBackground(true);
    {
        QPalette silver = PanelRTT->palette();
        silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
        silver.setColor(QPalette::WindowText, Qt::black);
        PanelRTT->setPalette(silver);
        QFont caption(QStringLiteral("Sans Serif"));
        caption.setStyleHint(QFont::SansSerif);
        caption.setPixelSize(13);
        caption.setBold(true);
        PanelRTT->setFont(caption);
    }
    gridColumn->addWidget(PanelRTT);
    SortGridFiles = new TSortGrid(PanelRT);
    SortGridFiles->setObjectName(QStringLiteral("SortGridFiles"));
    gridColumn->addWidget(SortGridFiles, 1);

    PanelRB = MakePanel("PanelRB", PanelR);
    PanelRB->setFixedHeight(146);
    rightColumn->addWidget(PanelRB);
    auto* bottomRow = Row(PanelRB);

    PanelRBL = MakePanel("PanelRBL", PanelRB);
    bottomRow->addWidget(PanelRBL, 1);
    auto* includeRow = Row(PanelRBL);

    PanelRBLL = MakePanel("PanelRBLL", PanelRBL);
    includeRow->addWidget(PanelRBLL, 1);
    auto* includeColumn = Column(PanelRBLL);
    PanelRBLLT = CaptionLabel("PanelRBLLT", "Also Include ...", PanelRBLL, Qt::AlignLeft | Qt::AlignVCenter);
    PanelRBLLT->setIndent(4);
    includeColumn->addWidget(PanelRBLLT);
    ListBoxInclude = ListBox<QListWidget>("ListBoxInclude", "Include List", PanelRBLL);
    includeColumn->addWidget(ListBoxInclude, 1);

    PanelRBLR = MakePanel("PanelRBLR", PanelRBL);
    PanelRBLR->setFixedWidth(64);
    includeRow->addWidget(PanelRBLR);
    BtnAdd = Button("BtnAdd", "Add", PanelRBLR, 8, 24, 51);
    BtnDelete = Button("BtnDelete", "Delete", PanelRBLR, 8, 48, 51);
    BtnClear = Button("BtnClear", "Clear", PanelRBLR, 8, 72, 51);
    BtnLoad = Button("BtnLoad", "Load", PanelRBLR, 8, 104, 51);
    BtnSave = Button("BtnSave", "Save", PanelRBLR, 8, 128, 51);

    PanelRBR = MakePanel("PanelRBR", PanelRB);
    PanelRBR->setFixedWidth(143);
    PanelRBR->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelRBR->setLineWidth(1);
    PanelRBR->setToolTip(QStringLiteral("Image Preview"));
    bottomRow->addWidget(PanelRBR);
    auto* imageColumn = Column(PanelRBR, 1);
    Image = new TImageArea(PanelRBR);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setToolTip(QStringLiteral("Image Preview"));
    imageColumn->addWidget(Image);

    // Tab order: the two lists and the grid; the switches and the small
    // buttons are reached with the mouse.
    setTabOrder(ListBoxMaps, SortGridFiles);
    setTabOrder(SortGridFiles, ListBoxInclude);
    ListBoxMaps->setFocus();
}

void TMainForm::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    auto item = [this](QMenu* menu, const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    MMFile = bar->addMenu(QStringLiteral("&File"));
    MMFile->setObjectName(QStringLiteral("MMFile"));
    MMFileZip = item(MMFile, "MMFileZip", "Make &Zip...");
    N1 = MMFile->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    MMFileExit = item(MMFile, "MMFileExit", "E&xit");

    MMOption = bar->addMenu(QStringLiteral("&Option"));
    MMOption->setObjectName(QStringLiteral("MMOption"));
    MMOptionDir = item(MMOption, "MMOptionDir", "&Directories...");
    MMOptionSfx = item(MMOption, "MMOptionSfx", "Sf&x...");
    MMOptionStockLists = item(MMOption, "MMOptionStockLists", "Stock Lists from Install...");
    MMOptionAutoSfx = item(MMOption, "MMOptionAutoSfx", "&Auto Convert to Sfx");
    // The menu toggles a checkable item's mark on every click.
    MMOptionAutoSfx->setCheckable(true);
    MMOptionAutoSfx->setChecked(false);

    MMWindow = bar->addMenu(QStringLiteral("&Window"));
    MMWindow->setObjectName(QStringLiteral("MMWindow"));
    MMWindow640 = item(MMWindow, "MMWindow640", "640x480");
    MMWindow800 = item(MMWindow, "MMWindow800", "800x600");
    MMWindow1024 = item(MMWindow, "MMWindow1024", "1024x768");

    MMhelp = bar->addMenu(QStringLiteral("&Help"));
    MMhelp->setObjectName(QStringLiteral("MMhelp"));
    MMHelpAbout = item(MMhelp, "MMHelpAbout", "About...");
}

void TMainForm::ConnectHandlers() {
    // Each handler runs as the event dispatch runs it: an error that escapes
    // ends the handler and shows in the error box.
    auto on = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { RunHandler(context_.dialogs, [&] { (this->*handler)(); }); });
    };
    on(SpdBtnAdd, &QToolButton::clicked, &TMainForm::SpdBtnAddClick);
    on(SpdBtnDelete, &QToolButton::clicked, &TMainForm::SpdBtnDeleteClick);
    on(SpdBtnClear, &QToolButton::clicked, &TMainForm::SpdBtnClearClick);
    on(SpdBtnLoad, &QToolButton::clicked, &TMainForm::SpdBtnLoadClick);
    on(SpdBtnSave, &QToolButton::clicked, &TMainForm::SpdBtnSaveClick);
    for (QCheckBox* box : {CBSky, CBSounds, CBTextures, CBBsp, CBMap}) on(box, &QCheckBox::clicked, &TMainForm::CBCheckClick);
    on(BtnAdd, &QPushButton::clicked, &TMainForm::BtnAddClick);
    on(BtnDelete, &QPushButton::clicked, &TMainForm::BtnDeleteClick);
    on(BtnClear, &QPushButton::clicked, &TMainForm::BtnClearClick);
    on(BtnLoad, &QPushButton::clicked, &TMainForm::BtnLoadClick);
    on(BtnSave, &QPushButton::clicked, &TMainForm::BtnSaveClick);
    on(BtnEdit, &QPushButton::clicked, &TMainForm::BtnEditClick);
    on(MMFileZip, &QAction::triggered, &TMainForm::MMFileZipClick);
    on(MMFileExit, &QAction::triggered, &TMainForm::MMFileExitClick);
    on(MMOptionDir, &QAction::triggered, &TMainForm::MMOptionDirClick);
    on(MMOptionSfx, &QAction::triggered, &TMainForm::MMOptionSfxClick);
    on(MMOptionStockLists, &QAction::triggered, &TMainForm::MMOptionStockListsClick);
    // The menu has turned the mark over already; the handler does that
    // itself, so the menu's turn is taken back first.
    connect(MMOptionAutoSfx, &QAction::triggered, this, [this](bool checked) {
        MMOptionAutoSfx->setChecked(!checked);
        RunHandler(context_.dialogs, [&] { MMOptionAutoSfxClick(); });
    });
    on(MMWindow640, &QAction::triggered, &TMainForm::MMWindow640Click);
    on(MMWindow800, &QAction::triggered, &TMainForm::MMWindow800Click);
    on(MMWindow1024, &QAction::triggered, &TMainForm::MMWindow1024Click);
    on(MMHelpAbout, &QAction::triggered, &TMainForm::MMHelpAboutClick);

    SortGridFiles->OnSelectCell = [this](TSortGrid& grid, int col, int row, bool& canSelect) {
        RunHandler(context_.dialogs, [&] { SortGridFilesSelectCell(grid, col, row, canSelect); });
    };
}

// ---- Creation, close and destruction

void TMainForm::FormCreate() {
    // Another live instance holds the marker: ask the program to end. The
    // request only takes effect later, so creation goes on, but from now on
    // every box and dialog closes at once and nothing waits for the user.
    // A marker that cannot be made at all must not keep the user out.
    MarkerRegistration registration = RunningMarker::Register(context_.markerFolder);
    marker_ = std::move(registration.marker);
    if (registration.outcome == MarkerRegistration::Outcome::HeldByAnother) {
        endRequested_ = true;
        context_.dialogs.requestEnd();
    } else if (registration.outcome == MarkerRegistration::Outcome::Unavailable && context_.diagnostics) {
        *context_.diagnostics << "orbanex: the single-instance guard is off: " << registration.reason << '\n';
        context_.diagnostics->flush();
    }

    RunTimeState& state = State();
    std::error_code ec;
    state.workingFolder = fs::current_path(ec);

    InitPackageGrid();

    const bool firstStart = !SettingsFile::InFolder(state.workingFolder).exists();
    if (!firstStart)
        ReadDirectorySettings(state);
    else
        MMOptionDirClick();  // the Setup Directories dialog, as "&Directories..." opens it

    state.stock = StockLists();
    state.mapResources.clear();
    state.packageList.clear();

    if (!EndRequested() && !context_.dialogs.endRequested()) OfferStockListsAtStart(firstStart);
    LoadStockListsAtStart(state.workingFolder, state.stock, context_.dialogs);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // While Make Zip packs, the close waits for it to end.
    if (model_.RequestCloseAfterPacking()) {
        SetStatusText(QStringLiteral("Packing... the window closes when the archive is done."));
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormClose() {
    RunTimeState& state = State();
    state.stock = StockLists();
    state.mapResources.clear();
    state.packageList.clear();
}

// ---- While Make Zip packs

void TMainForm::LockForPacking() {
    // Each of the others opens a dialog or a chooser (which would hold the
    // packing up until it closed), changes the lists the package came from,
    // or (File_ID.diz) what goes into the archive, whose contents are
    // settled as its writing starts. Auto Convert is read once the archive
    // is written. The grid and the preview stay too: they are no commands.
    const QList<QObject*> stayOn = {MMOptionAutoSfx, MMWindow640, MMWindow800, MMWindow1024, MMFileExit};
    auto lock = [&](QObject* control) {
        if (stayOn.contains(control) || !IsOn(control)) return;
        locked_.emplace_back(control, true);
        SetOn(control, false);
    };
    for (QAction* action : menuBar()->findChildren<QAction*>())
        if (!action->menu() && !action->isSeparator()) lock(action);
    for (QAbstractButton* button : centralWidget()->findChildren<QAbstractButton*>())
        if (!InsideItemView(button)) lock(button);
    dropBlocker_ = new DropBlocker(this);
    ListBoxMaps->viewport()->installEventFilter(dropBlocker_);
}

void TMainForm::UnlockAfterPacking() {
    delete std::exchange(dropBlocker_, nullptr);  // removes itself from the list's filters
    for (const auto& [control, on] : locked_)
        if (control) SetOn(control, on);
    locked_.clear();
}

void TMainForm::SetStatusText(const QString& text) { statusText_->setText(text); }

void TMainForm::OpenProgressWindow() {
    if (!progressForm_) progressForm_ = new TProgressForm(this);
}

void TMainForm::ShowProgressWindow() {
    if (progressForm_) progressForm_->ShowCentred();
}

void TMainForm::CloseProgressWindow() {
    if (TProgressForm* window = std::exchange(progressForm_, nullptr)) {
        window->hide();
        delete window;
    }
}

// ---- Operations

void TMainForm::InitPackageGrid() {
    TSortGrid& grid = *SortGridFiles;
    grid.SetColCount(4);
    grid.SetRowCount(2);
    grid.SetCell(0, 0, QStringLiteral("File Name"));
    grid.SetCell(1, 0, QStringLiteral("Type"));
    grid.SetCell(2, 0, QStringLiteral("Directory"));
    grid.SetCell(3, 0, QStringLiteral("Exists"));
    const int widths[] = {110, 48, 230, 2000};
    for (int col = 0; col < 4; ++col) grid.SetColWidth(col, widths[col]);
    grid.SetDefaultRowHeight(16);
    grid.CaseSensitive = false;
    grid.SortOnClick = true;
    // A Directory cell too narrow for its folder is cut off; the tooltip
    // shows the whole path and why the entry is there. The include list's
    // share is worked out as asked: its edits change the list in place.
    grid.Model().rowToolTip = [this](const QString& tag) {
        if (tag.isEmpty()) return QString();
        const std::string entry = TextToName(tag);
        return PackageRowToolTip(State().installDir, entry, model_.SourcesOf(entry));
    };

    MMFileZip->setEnabled(false);
    SetEnabled(SpdBtnClear, false);
    SetEnabled(SpdBtnDelete, false);
    SetEnabled(SpdBtnSave, false);
    SetEnabled(BtnClear, false);
    SetEnabled(BtnDelete, false);
    SetEnabled(BtnSave, false);
}

void TMainForm::CentreWindow(int width, int height) {
    QSize screen;
    if (context_.screenSize)
        screen = context_.screenSize();
    else if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->size();
    // Integer halving rounds toward zero: a window 225 pixels larger than the
    // screen starts 112 pixels before its edge.
    wantedFrame_ = QRect((screen.width() - width) / 2, (screen.height() - height) / 2, width, height);
    framePending_ = true;
    PlaceFrame();
}

void TMainForm::PlaceFrame() {
    // The size is the whole window's, frame included. Before the first show
    // the frame is unknown; the window manager adds it after mapping, and
    // the frame's arrival shows as a move or resize of the window.
    const QMargins frame = isVisible() && windowHandle() ? windowHandle()->frameMargins() : QMargins();
    placedWithFrame_ = frame;
    if (!frame.isNull()) framePending_ = false;
    resize(wantedFrame_.width() - frame.left() - frame.right(), wantedFrame_.height() - frame.top() - frame.bottom());
    // A window's position is its frame's.
    move(wantedFrame_.topLeft());
}

bool TMainForm::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    // After a dialog that came first, the frame can arrive with no move or
    // resize of the window; it is known by the time the window is active.
    case QEvent::WindowActivate:
        if (framePending_ && isVisible() && windowHandle() && windowHandle()->frameMargins() != placedWithFrame_)
            PlaceFrame();
        break;
    default:
        break;
    }
    return handled;
}

void TMainForm::UpdateMapButtons() {
    const bool any = !model_.MapList().empty();
    SetEnabled(SpdBtnDelete, any);
    SetEnabled(SpdBtnSave, any);
    SetEnabled(SpdBtnClear, any);
}

void TMainForm::UpdateIncludeButtons() {
    const bool any = ListBoxInclude->count() > 0;
    SetEnabled(BtnDelete, any);
    SetEnabled(BtnSave, any);
    SetEnabled(BtnClear, any);
}

void TMainForm::UpdateZipCommand() { MMFileZip->setEnabled(!State().packageList.empty()); }

ScanSwitches TMainForm::Switches() const {
    ScanSwitches switches;
    switches.sky = CBSky->isChecked();
    switches.sounds = CBSounds->isChecked();
    switches.textures = CBTextures->isChecked();
    switches.bsp = CBBsp->isChecked();
    switches.map = CBMap->isChecked();
    return switches;
}

void TMainForm::MapListScanned() { ListBoxMaps->repaint(); }

void TMainForm::RefreshPackageGrid() {
    UpdateZipCommand();
    FillPackageGrid(*SortGridFiles, State().packageList, State().installDir, Busy());
}

void TMainForm::ClearPreviewIfNoMaps() {
    if (model_.MapList().empty()) Image->Clear();
}

// ---- The lists

void TMainForm::IncludeEntryAdded(const std::string& entry) { ListBoxInclude->addItem(NameToText(entry)); }

void TMainForm::IncludeRowsRemoved(const std::vector<std::size_t>& rows) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        delete ListBoxInclude->takeItem(static_cast<int>(*row));
}

bool TMainForm::AutoConvertToSfx() const { return MMOptionAutoSfx->isChecked(); }

bool TMainForm::FileIdOn() const { return CBFileId->isChecked(); }

// ---- Map list

void TMainForm::SpdBtnAddClick() {
    if (!openMapDialog_) return;
    TOpenMapDialog& dialog = *openMapDialog_;
    // A map directory that cannot be entered ends Add here, before any scan.
    if (!State().mapDir.empty())
        dialog.SetDirectory(State().mapDir);
    else
        dialog.Update();
    model_.AddMaps(context_.dialogs.runModal(dialog) == QDialog::Accepted ? dialog.SelectedNames()
                                                                          : std::vector<std::string>());
}

// One message if any map was refused, then the maps of the map directory
// go in as the map list's Add puts them in.
void TMainForm::ListBoxMapsDrop(const QList<QUrl>& urls) {
    const fs::path mapDir = State().mapDir;
    const DroppedMaps dropped = SortDroppedMaps(urls, mapDir);
    if (dropped.refused) context_.dialogs.showMessage(MessageKind::Warning, NameToText(DropRefusedMessage(mapDir)));
    if (!dropped.names.empty()) model_.AddMaps(dropped.names);
}

void TMainForm::SpdBtnDeleteClick() {
    const QModelIndexList selected = ListBoxMaps->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    std::vector<std::size_t> rows;
    rows.reserve(static_cast<std::size_t>(selected.size()));
    for (const QModelIndex& index : selected) rows.push_back(static_cast<std::size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    model_.RemoveMaps(rows);
}

void TMainForm::SpdBtnClearClick() { model_.ClearMaps(); }

void TMainForm::CBCheckClick() { model_.SwitchClicked(); }

// ---- Include list

void TMainForm::BtnDeleteClick() {
    std::vector<std::size_t> rows;
    for (int i = 0; i < ListBoxInclude->count(); ++i)
        if (ListBoxInclude->item(i)->isSelected()) rows.push_back(static_cast<std::size_t>(i));
    model_.RemoveIncludeEntries(rows);
}

void TMainForm::BtnClearClick() { model_.ClearIncludeList(); }

// ---- Menu

void TMainForm::MMFileExitClick() { close(); }

void TMainForm::MMWindow640Click() { CentreWindow(640, 480); }

void TMainForm::MMWindow800Click() { CentreWindow(800, 600); }

void TMainForm::MMWindow1024Click() { CentreWindow(1024, 768); }

// ---- Preview

void TMainForm::SortGridFilesSelectCell(TSortGrid& grid, int, int row, bool&) {
    const QString type = grid.Cell(1, row);
    const std::string path =
        TextToName(grid.Cell(2, row) + QLatin1Char(kShownSeparator) + grid.Cell(0, row) + QLatin1Char('.') + type);
    RunTimeState& state = State();
    if (path == state.lastPreviewPath) return;
    if (EqualsIgnoreCase(TextToName(type), "WAV")) {
        context_.sound.Play(OnDisk(path));
        Image->Clear();
    } else {
        // A sound would go on over the picture otherwise.
        context_.sound.Stop();
        Image->SetPicture(LoadImageFile(OnDisk(path)));
    }
    state.lastPreviewPath = path;
}

}  // namespace orbx::ui
