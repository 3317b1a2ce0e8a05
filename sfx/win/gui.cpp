/*
 * Runs the extraction in one modal dialog, on one thread. RunWindowed fills a Session from the
 * payload's header, shows the package's message and opens the dialog, whose procedure reaches the
 * Session through a window pointer. Extract reads the controls back, makes its checks and calls
 * ExtractAll, which reports through WindowHost. The host pumps messages while files are written,
 * so the dialog procedure also runs nested inside Extract, and the busy and cancel flags keep the
 * two apart. The counts stay in the Session, and the package's command starts only after IDOK with
 * clean counts.
 */
#include "sfx/win/gui.h"

// windows.h first: the other system headers need its definitions.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "sfx/core/command_line.h"
#include "sfx/win/extract.h"
#include "sfx/win/in_use.h"
#include "sfx/win/resource.h"
#include "sfx/win/run_command.h"
#include "sfx/win/winutil.h"

namespace orbx::sfx {
namespace {

// The bar has a fixed range and byte counts are scaled to it, so they need not fit the control's
// 32-bit position.
constexpr int kProgressSteps = 1000;
constexpr int kMaxProblemLines = 12;

// Lives on RunWindowed's stack and so outlasts the modal dialog; file and payload are borrowed
// from the caller.
struct Session {
    HINSTANCE instance = nullptr;
    ByteSource* file = nullptr;
    const zip::Payload* payload = nullptr;
    std::wstring caption;
    std::wstring folder;  // offered at first, the one extracted into at the end
    HWND dialog = nullptr;
    // True while ExtractAll runs. Commands that arrive through PumpMessages then must not start a
    // second extraction or end the dialog.
    bool busy = false;
    // Only a request: WindowHost::progress hands it to ExtractAll after the next chunk.
    bool cancel = false;
    ExtractCounts counts;
    std::wstring problems;
    // Counts the problems beyond kMaxProblemLines too, although their text is not kept.
    int problemLines = 0;
};

// Rounds up to a tenth, so that a small need never shows as nothing: 1 byte gives (10 + 1048575) /
// 1048576 = 1 tenth, "0.1 MB", and 1572864 bytes give 15 tenths, "1.5 MB".
std::wstring Megabytes(std::uint64_t bytes) {
    const std::uint64_t tenths = (bytes * 10 + 1024 * 1024 - 1) / (1024 * 1024);
    return Decimal(tenths / 10) + L"." + Decimal(tenths % 10) + L" MB";
}

// Lets the dialog repaint and take the Cancel click while the extraction
// runs on this same thread.
void PumpMessages(Session& s) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Taken out of the queue here, the message would be lost to the dialog's own loop, so it
        // is posted again. Returning at once keeps this loop from fetching it a second time.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            s.cancel = true;
            return;
        }
        // IsDialogMessageW handles Tab, Enter and Esc and dispatches what it takes itself, so only
        // the messages it declines go on.
        if (!IsDialogMessageW(s.dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

struct OverwriteQuestion {
    const std::wstring* caption;
    const std::wstring* path;
};

// Ends with the id of the button as its result, which WindowHost::askOverwrite turns into an
// answer. The question arrives through lparam and is used only while the box is set up.
INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* q = reinterpret_cast<const OverwriteQuestion*>(lparam);
            SetWindowTextW(dialog, q->caption->c_str());
            std::wstring text = L"This file exists already:\n" + *q->path + L"\n\nDo you want to replace it?";
            SetDlgItemTextW(dialog, IDC_QUESTION, text.c_str());
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDYES:
                case IDNO:
                case IDC_YES_ALL:
                case IDC_NO_ALL: EndDialog(dialog, LOWORD(wparam)); return TRUE;
                case IDCANCEL: EndDialog(dialog, IDNO); return TRUE;  // closing the box keeps the file
            }
            break;
    }
    return FALSE;
}

class WindowHost : public ExtractHost {
public:
    explicit WindowHost(Session& s) : s_(s) {}

    OverwriteAnswer askOverwrite(const std::wstring& path) override {
        OverwriteQuestion q{&s_.caption, &path};
        // The box runs its own message loop, so the extraction stands still until the answer. A
        // box that cannot be opened gives -1, which ends in the default and keeps the file.
        switch (DialogBoxParamW(s_.instance, MAKEINTRESOURCEW(IDD_OVERWRITE), s_.dialog, OverwriteProc,
                                reinterpret_cast<LPARAM>(&q))) {
            case IDYES: return OverwriteAnswer::Yes;
            case IDC_YES_ALL: return OverwriteAnswer::YesToAll;
            case IDC_NO_ALL: return OverwriteAnswer::NoToAll;
            default: return OverwriteAnswer::No;
        }
    }
    void starting(const std::wstring& name) override {
        SetDlgItemTextW(s_.dialog, IDC_STATUS, name.c_str());
        // Lets the new name appear before the first chunk. A Cancel click taken here takes effect
        // at the next progress call.
        PumpMessages(s_);
    }
    void finished(Outcome outcome, const std::wstring& name, const std::wstring& detail) override {
        if (outcome != Outcome::Refused && outcome != Outcome::Failed) return;
        // Counts first and tests afterwards: with 15 problems, 12 lines are stored, problemLines
        // ends at 15 and Extract adds "... and 3 more."
        if (++s_.problemLines > kMaxProblemLines) return;
        s_.problems += (outcome == Outcome::Refused ? L"Not extracted: " : L"Failed: ") + name + L" (" + detail + L")\n";
    }
    bool progress(std::uint64_t done, std::uint64_t total) override {
        // With nothing to write the bar is simply full, which also avoids dividing by zero.
        // Otherwise 500000 of 2000000 bytes give position 250.
        const int position = total == 0 ? kProgressSteps : static_cast<int>(done * kProgressSteps / total);
        SendDlgItemMessageW(s_.dialog, IDC_PROGRESS, PBM_SETPOS, position, 0);
        PumpMessages(s_);
        // Read after pumping, so a click handled just now already stops the extraction.
        return !s_.cancel;
    }

private:
    Session& s_;
};

// Hides a horizontal band of the dialog (from the top of first to the top
// of next) and pulls everything below it up.
void CollapseBand(HWND dialog, std::initializer_list<int> ids, int next) {
    // Positions are needed in the dialog's client coordinates, because SetWindowPos places a child
    // in those, while GetWindowRect gives screen coordinates.
    auto topOf = [&](int id) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r.top;
    };
    // The first id must be the topmost control of the band. With the band at 60 and next at 140,
    // the height is 80: a control at 150 moves to 70, one at 40 stays, and the dialog gets 80
    // shorter.
    const int bandTop = topOf(*ids.begin());
    const int height = topOf(next) - bandTop;
    for (int id : ids) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    // The walk follows the z-order, which SWP_NOZORDER leaves alone, so moving a child does not
    // disturb it.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        if (r.top >= bandTop + height)
            SetWindowPos(child, nullptr, r.left, r.top - height, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT w;
    GetWindowRect(dialog, &w);
    SetWindowPos(dialog, nullptr, 0, 0, w.right - w.left, w.bottom - w.top - height, SWP_NOMOVE | SWP_NOZORDER);
}

// The folder can be selected only once the browse window exists. TRUE says that data is a path
// string and not an item list.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

void Browse(Session& s) {
    // The callback reads this buffer through lParam while the browse window is open, so it must
    // live until SHBrowseForFolderW returns.
    wchar_t current[MAX_PATH] = {};
    GetDlgItemTextW(s.dialog, IDC_FOLDER, current, MAX_PATH);
    BROWSEINFOW info{};
    info.hwndOwner = s.dialog;
    info.lpszTitle = L"Choose the folder to extract the files into:";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(current);
    // Null means the user cancelled, and the typed folder stays. The returned item list is the
    // caller's to free, whether or not it has a path.
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(chosen, path)) SetDlgItemTextW(s.dialog, IDC_FOLDER, path);
        CoTaskMemFree(chosen);
    }
}

// Cancel is not in the list, since it must stay usable during the extraction. Extract never
// enables the inputs again: each way out after disabling them ends the dialog.
void EnableInputs(HWND dialog, bool enable) {
    for (int id : {IDC_FOLDER, IDC_BROWSE, IDC_CONFIRM, IDC_ALWAYS, IDC_NEVER, IDC_FILES, IDOK})
        EnableWindow(GetDlgItem(dialog, id), enable);
}

int Box(HWND owner, const Session& s, const std::wstring& text, UINT type) {
    return MessageBoxW(owner, text.c_str(), s.caption.c_str(), type);
}

// Each return before busy is set leaves the dialog open with its inputs intact, so the user can
// correct them and try again. Once ExtractAll has run, the dialog ends.
void Extract(Session& s) {
    HWND dialog = s.dialog;
    const zip::SfxHeader& header = s.payload->header;
    const zip::ZipArchive& archive = s.payload->archive;

    // Room for the longest path Windows takes, 32767 characters, and the terminator.
    std::vector<wchar_t> text(32768);
    GetDlgItemTextW(dialog, IDC_FOLDER, text.data(), static_cast<int>(text.size()));
    std::wstring typed = text.data();
    while (!typed.empty() && typed.back() == L' ') typed.pop_back();
    if (typed.empty()) {
        Box(dialog, s, L"Please choose the folder to extract the files into.", MB_OK | MB_ICONWARNING);
        return;
    }
    const std::wstring folder = FullPath(typed);

    // Directories are not in the list, so they keep this true; only the listed files are changed
    // below.
    std::vector<bool> selected(archive.entries.size(), true);
    if (header.flags & zip::kFlagAskFiles) {
        HWND list = GetDlgItem(dialog, IDC_FILES);
        const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        int chosen = 0;
        for (int i = 0; i < count; ++i) {
            // A row number is not an entry index, since directories have no row: with a directory
            // as entry 0, the first file's row carries 1 or more. InitDialog stored the index as
            // item data.
            const auto entry = static_cast<std::size_t>(SendMessageW(list, LB_GETITEMDATA, i, 0));
            const bool on = SendMessageW(list, LB_GETSEL, i, 0) > 0;
            selected[entry] = on;
            chosen += on;
        }
        if (chosen == 0) {
            Box(dialog, s, L"Please choose at least one file to extract.", MB_OK | MB_ICONWARNING);
            return;
        }
    }

    if (!(header.flags & zip::kFlagNoCheckSize)) {
        const std::uint64_t needed = ExtractedSize(archive, selected);
        const std::uint64_t free = FreeSpace(folder);
        // Free space that could not be found out is UINT64_MAX, which no need exceeds, so nothing
        // is asked then. The default button is No.
        if (needed > free &&
            Box(dialog, s,
                L"The files need " + Megabytes(needed) + L", but only " + Megabytes(free) +
                    L" are free on that drive.\n\nExtract anyway?",
                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return;
    }

    std::wstring error;
    // ExtractAll wants a full path that exists, hence FullPath above and the creation here.
    if (!CreateFolderTree(folder, &error)) {
        Box(dialog, s, error, MB_OK | MB_ICONERROR);
        return;
    }

    // The buttons are read even when their band is hidden; they then still hold the package's
    // setting from InitDialog.
    zip::ExtractOverwrite mode = zip::ExtractOverwrite::Confirm;
    if (IsDlgButtonChecked(dialog, IDC_ALWAYS) == BST_CHECKED) mode = zip::ExtractOverwrite::Always;
    if (IsDlgButtonChecked(dialog, IDC_NEVER) == BST_CHECKED) mode = zip::ExtractOverwrite::Never;

    // A file that would be replaced but is held open (the program itself,
    // running) is closed by the user first, or nothing is extracted.
    if (mode != zip::ExtractOverwrite::Never) {
        // Each Retry searches again from the first entry, so the loop ends only when no selected
        // file is held, and the box may name another file the next time.
        for (std::wstring inUse; !(inUse = FirstReplacedFileInUse(archive, selected, folder)).empty();) {
            if (Box(dialog, s,
                    inUse + L"\n\nis in use by another program, so it cannot be replaced. Close that program "
                            L"(the one this file belongs to, if it is running), then choose Retry.",
                    MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
                return;
        }
    }

    // Must be set before ExtractAll, whose callbacks pump messages and can bring in a command at
    // once.
    s.busy = true;
    s.cancel = false;
    s.problems.clear();
    s.problemLines = 0;
    EnableInputs(dialog, false);
    WindowHost host(s);
    s.counts = ExtractAll(*s.file, archive, selected, folder, mode, host);
    s.busy = false;
    s.folder = folder;
    SetDlgItemTextW(dialog, IDC_STATUS, L"");

    // Tested before clean(), which is false for a cancelled run as well. IDCANCEL makes
    // RunWindowed leave without running the command.
    if (s.counts.cancelled) {
        Box(dialog, s, L"The extraction was cancelled. Files extracted before stay in " + folder + L".",
            MB_OK | MB_ICONINFORMATION);
        EndDialog(dialog, IDCANCEL);
        return;
    }
    const std::wstring tally = Decimal(s.counts.extracted) + L" extracted, " +
                               Decimal(s.counts.skipped) + L" kept as they were, " +
                               Decimal(s.counts.refused) + L" refused, " + Decimal(s.counts.failed) +
                               L" failed.";
    if (!s.counts.clean()) {
        std::wstring more = s.problemLines > kMaxProblemLines
                                ? L"... and " + Decimal(s.problemLines - kMaxProblemLines) + L" more.\n"
                                : L"";
        Box(dialog, s, L"Some files were not extracted to " + folder + L":\n\n" + s.problems + more + L"\n" + tally,
            MB_OK | MB_ICONWARNING);
    } else if (!(header.flags & zip::kFlagNoSuccessMessage)) {
        Box(dialog, s, L"The files were extracted to " + folder + L".\n\n" + tally, MB_OK | MB_ICONINFORMATION);
    }
    // IDOK says that the extraction ran to its end, not that every file was written; RunWindowed
    // looks at the counts for that.
    EndDialog(dialog, IDOK);
}

void InitDialog(Session& s) {
    HWND dialog = s.dialog;
    const zip::SfxHeader& header = s.payload->header;
    SetWindowTextW(dialog, s.caption.c_str());
    HICON icon = LoadIconW(s.instance, MAKEINTRESOURCEW(IDI_STUB));
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SetDlgItemTextW(dialog, IDC_FOLDER, s.folder.c_str());
    SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETRANGE32, 0, kProgressSteps);
    const int radio = header.overwrite() == zip::ExtractOverwrite::Always  ? IDC_ALWAYS
                      : header.overwrite() == zip::ExtractOverwrite::Never ? IDC_NEVER
                                                               : IDC_CONFIRM;
    // Clears every button with an id from IDC_CONFIRM to IDC_NEVER except the chosen one, so the
    // three ids must stay within that range.
    CheckRadioButton(dialog, IDC_CONFIRM, IDC_NEVER, radio);

    if (header.flags & zip::kFlagAskFiles) {
        HWND list = GetDlgItem(dialog, IDC_FILES);
        const auto& entries = s.payload->archive.entries;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].isDirectory()) continue;
            const std::wstring name = ShowEntryName(entries[i].name, entries[i].utf8);
            // The list may sort, so the index is attached to the row that LB_ADDSTRING returns,
            // not to a counted one.
            const auto row = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            SendMessageW(list, LB_SETITEMDATA, row, static_cast<LPARAM>(i));
        }
        // Row -1 stands for all rows: everything is selected at first.
        SendMessageW(list, LB_SETSEL, TRUE, -1);
    } else {
        CollapseBand(dialog, {IDC_FILES_LABEL, IDC_FILES}, IDC_STATUS);
    }
    // Comes after the files band was handled, so the control that follows is the files label when
    // the list is shown, and otherwise the status line in its new place.
    if (header.flags & zip::kFlagHideOverwriteBox)
        CollapseBand(dialog, {IDC_OVERWRITE_GROUP, IDC_CONFIRM, IDC_ALWAYS, IDC_NEVER},
                     (header.flags & zip::kFlagAskFiles) ? IDC_FILES_LABEL : IDC_STATUS);
    if (header.flags & zip::kFlagAutoRun) {
        // Shown now, not when the dialog's loop first idles: the extraction
        // starts before that and the progress would go unseen.
        ShowWindow(dialog, SW_SHOW);
        // Posted, not sent, so that Extract starts only after WM_INITDIALOG has returned; from
        // there it takes the same path as a click on the button.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
}

INT_PTR CALLBACK ExtractProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* s = reinterpret_cast<Session*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            s = reinterpret_cast<Session*>(lparam);
            // Stored before InitDialog, whose changes to the controls can already send WM_COMMAND
            // back here.
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            s->dialog = dialog;
            InitDialog(*s);
            return TRUE;
        case WM_COMMAND:
            // Messages that come before WM_INITDIALOG find no Session yet.
            if (!s) break;
            switch (LOWORD(wparam)) {
                case IDOK:
                    if (!s->busy) Extract(*s);
                    return TRUE;
                case IDC_BROWSE:
                    if (!s->busy) Browse(*s);
                    return TRUE;
                case IDCANCEL:
                    // The Session is in use further up the stack while busy, so only the flag is
                    // raised, and Extract ends the dialog itself once ExtractAll returns.
                    if (s->busy)
                        s->cancel = true;
                    else
                        EndDialog(dialog, IDCANCEL);
                    return TRUE;
            }
            break;
        case WM_CLOSE:
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
    }
    return FALSE;
}

// Runs after the dialog is gone, so its boxes have no owner. The command is not waited for, and a
// failed start is shown but does not change the exit code.
void RunCommand(const Session& s) {
    const std::wstring command = FromHeaderText(s.payload->header.commandLine);
    if (command.empty()) return;
    const ExpandedCommand<wchar_t> run = ExpandCommandLine<wchar_t>(command, s.folder);
    if (run.program.empty()) return;
    if (s.payload->header.flags & zip::kFlagAskCommandLine) {
        if (Box(nullptr, s, L"Run this command now?\n\n" + run.program + L" " + run.arguments,
                MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    std::wstring error;
    if (!StartCommand(run, s.folder, false, nullptr, &error)) Box(nullptr, s, error, MB_OK | MB_ICONERROR);
}

}  // namespace

int RunWindowed(HINSTANCE instance, ByteSource& file, const zip::Payload& payload,
                const std::wstring& startFolder) {
    // The shell's browse window and ShellExecuteExW rely on COM in a single-threaded apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // The progress bar's class must be registered before a dialog that contains one is created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    Session s;
    s.instance = instance;
    s.file = &file;
    s.payload = &payload;
    s.caption = FromHeaderText(payload.header.caption);
    if (s.caption.empty()) s.caption = L"Self-Extracting Archive";
    // A default folder may name this machine's folders ("%LOCALAPPDATA%\Programs").
    std::wstring defaultDir = FromHeaderText(payload.header.defaultDir);
    if (!defaultDir.empty()) {
        std::wstring expanded(32768, L'\0');
        const DWORD length = ExpandEnvironmentStringsW(defaultDir.c_str(), expanded.data(),
                                                       static_cast<DWORD>(expanded.size()));
        // The length includes the terminator; 0 means failure and more than the buffer means it
        // did not fit. In both cases the text stays unexpanded.
        if (length > 0 && length <= expanded.size()) defaultDir.assign(expanded.c_str());
    }
    s.folder = defaultDir.empty() ? startFolder : defaultDir;

    const std::wstring message = FromHeaderText(payload.header.messageText());
    switch (payload.header.messageKind()) {
        case zip::InstallerMessageKind::None: break;
        case zip::InstallerMessageKind::Ok: Box(nullptr, s, message, MB_OK | MB_ICONINFORMATION); break;
        case zip::InstallerMessageKind::OkCancel:
            if (Box(nullptr, s, message, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return 1;
            break;
        case zip::InstallerMessageKind::YesNo:
            if (Box(nullptr, s, message, MB_YESNO | MB_ICONQUESTION) != IDYES) return 1;
            break;
    }

    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_EXTRACT), nullptr, ExtractProc,
                                           reinterpret_cast<LPARAM>(&s));
    // Also covers a dialog that could not be created, which gives -1.
    if (result != IDOK) return 1;
    if (s.counts.clean()) RunCommand(s);
    return s.counts.clean() ? 0 : 1;
}

}  // namespace orbx::sfx
