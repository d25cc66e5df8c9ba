// Kolvar on Windows: the dialog program that converts Tarvo knitting programs for the machine
// controller, as a dialog from the program's resource template. The conversion library,
// tarvo.dll, is loaded from the program's own folder at start and its entry bound by name.
//
// Files named on the command line (a drop onto kolvar.exe, "Open with"), dropped onto the
// window or chosen together in the chooser are listed: one fills the path, two or more form a
// batch, converted one after another on a worker thread while the window shows each file's
// outcome and the progress.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/conversion_request.h"
#include "core/pair_preview.h"
#include "core/path_cleaning.h"
#include "core/result_report.h"
#include "core/texts.h"
#include "output_capture.h"
#include "preview_window.h"
#include "resource.h"

namespace {

using ConvertFn = int (*)(const char *path, int elastic_to_machine, int systems, int no_board,
                          int keep_press_line);

// The conversion request the dialog posts to itself, so that the button's click returns before
// the conversion starts.
constexpr UINT WM_RUN_CONVERSION = WM_USER + 101;
// From the batch's worker: a file's conversion starts (wParam: its index); a file's conversion
// is over (wParam: its index, lParam: its Outcome, which the dialog takes over); the batch is
// over, after the last file's message.
constexpr UINT WM_BATCH_FILE_STARTED = WM_USER + 102;
constexpr UINT WM_BATCH_FILE_DONE = WM_USER + 103;
constexpr UINT WM_BATCH_DONE = WM_USER + 104;
// What the result box's preview button posts to the dialog.
constexpr UINT WM_OPEN_PREVIEW = WM_USER + 105;

// The dialog's height in dialog units without and with the file list below the options.
constexpr int kWidth = 360;
constexpr int kHeight = 201;
constexpr int kHeightWithList = 277;

// The outcome icons of the file list, in the order of the image list.
enum ListIcon { kIconConverted = 0, kIconWarnings = 1, kIconFailed = 2 };

// Where the dialog keeps what it remembers of the user: HKCU\Software\Kolvar.
constexpr wchar_t kSettingsKey[] = L"Software\\Kolvar";
constexpr wchar_t kLastFolderValue[] = L"LastFolder";

constexpr wchar_t kLibraryName[] = L"tarvo.dll";
constexpr char kEntryName[] = "VcExecConvert";

// A path the process's code page has no characters for cannot reach the library.
constexpr char kPathNotInCodePage[] = "路径中有当前代码页无法表示的字符";

struct DialogState {
    HINSTANCE instance = nullptr;
    ConvertFn convert = nullptr;
    HICON large_icon = nullptr;
    HICON small_icon = nullptr;
    HIMAGELIST list_icons = nullptr;
    std::vector<std::wstring> initial_files;  // from the command line

    // The files listed for a batch (UTF-8), empty when the path field holds the one file.
    std::vector<std::string> batch_files;
    // While a batch runs: its worker, the request to stop after the current file, whether the
    // window is to close once it has, and the outcomes so far.
    std::thread worker;
    std::atomic<bool> stop{false};
    bool close_when_stopped = false;
    std::vector<kolvar::core::Outcome> outcomes;
    // Set while the dialog itself writes the path field, so that only the operator's typing
    // replaces a listed batch.
    bool setting_path = false;
    // The pair whose result box is open, for its preview button.
    std::shared_ptr<const kolvar::core::PairPreview> shown_pair;
};

// What the batch's worker hands the window for one file: the conversion's outcome and whether
// the check finds the pair it wrote inconsistent.
struct FileResult {
    kolvar::core::Outcome outcome;
    bool inconsistent = false;
};

std::wstring from_code_page(UINT code_page, const std::string &s) {
    if (s.empty())
        return {};
    int n = MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// The text in `code_page`; false when a character has no form there.
bool to_code_page(UINT code_page, const std::wstring &w, std::string *out) {
    out->clear();
    if (w.empty())
        return true;
    BOOL lossy = FALSE;
    BOOL *lossy_flag = (code_page == CP_UTF8) ? nullptr : &lossy;  // UTF-8 takes no such flag
    int n = WideCharToMultiByte(code_page, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, lossy_flag);
    if (n <= 0 || lossy)
        return false;
    out->resize(static_cast<size_t>(n));
    WideCharToMultiByte(code_page, 0, w.data(), static_cast<int>(w.size()), out->data(), n, nullptr,
                        nullptr);
    return true;
}

std::wstring wide(std::string_view utf8) {
    return from_code_page(CP_UTF8, std::string(utf8));
}

std::string utf8(const std::wstring &w) {
    std::string s;
    to_code_page(CP_UTF8, w, &s);
    return s;
}

std::wstring system_error_text(DWORD code) {
    wchar_t *text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring s = (n && text) ? std::wstring(text, n) : L"";
    if (text)
        LocalFree(text);
    while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r'))
        s.pop_back();
    return s.empty() ? L"error " + std::to_wstring(code) : s;
}

std::wstring control_text(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

bool checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

kolvar::core::ConvertArguments arguments_from_controls(HWND dialog) {
    kolvar::core::Options options;
    options.elastic_to_machine = checked(dialog, IDC_ELASTIC_TO_MACHINE);
    options.single_system = checked(dialog, IDC_SINGLE_SYSTEM);
    options.press_line = checked(dialog, IDC_NO_BOARD) ? kolvar::core::PressLine::NoBoard
                         : checked(dialog, IDC_REPLACE_PRESS_LINE)
                             ? kolvar::core::PressLine::Replace
                             : kolvar::core::PressLine::Keep;
    return kolvar::core::convert_arguments(options);
}

INT_PTR CALLBACK about_proc(HWND dialog, UINT message, WPARAM w, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // The template's text stands for the version; the build's own version replaces it.
            SetDlgItemTextW(dialog, IDC_ABOUT_VERSION,
                            wide(kolvar::core::text::kAboutVersion).c_str());
            SetWindowTextW(dialog, wide(kolvar::core::text::kAboutCaption).c_str());
            SetDlgItemTextW(dialog, IDC_ABOUT_OWNERSHIP,
                            wide(kolvar::core::text::kAboutOwnership).c_str());
            SetDlgItemTextW(dialog, IDOK, wide(kolvar::core::text::kOk).c_str());
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
                EndDialog(dialog, LOWORD(w));
                return TRUE;
            }
            break;
    }
    return FALSE;
}

// The result box's Help button becomes the preview button as the box opens: pressing it (or
// F1 in the box) asks the dialog for the preview, which opens while the box stays.
thread_local HHOOK preview_hook = nullptr;

LRESULT CALLBACK preview_button_proc(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                     DWORD_PTR owner) {
    if ((message == WM_COMMAND && LOWORD(w) == IDHELP) || message == WM_HELP) {
        PostMessageW(reinterpret_cast<HWND>(owner), WM_OPEN_PREVIEW, 0, 0);
        return message == WM_HELP ? TRUE : 0;
    }
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(box, preview_button_proc, id);
    return DefSubclassProc(box, message, w, l);
}

LRESULT CALLBACK name_preview_button(int code, WPARAM w, LPARAM l) {
    const HHOOK hook = preview_hook;
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(w);
        SetDlgItemTextW(box, IDHELP, wide(kolvar::core::text::kPreviewButton).c_str());
        SetWindowSubclass(box, preview_button_proc, 1,
                          reinterpret_cast<DWORD_PTR>(GetWindow(box, GW_OWNER)));
        UnhookWindowsHookEx(hook);
        preview_hook = nullptr;
        return 0;
    }
    return CallNextHookEx(hook, code, w, l);
}

// `with_details`: what the library printed follows the text whenever there is something to
// explain (a message box has no details area). A batch's box names each file's reason already.
// `offer_preview`: the box has the preview button.
void show_report(HWND owner, const kolvar::core::Report &report, bool with_details = true,
                 bool offer_preview = false) {
    UINT icon = MB_ICONINFORMATION;
    if (report.kind == kolvar::core::ReportKind::Warning)
        icon = MB_ICONWARNING;
    else if (report.kind == kolvar::core::ReportKind::Error)
        icon = MB_ICONERROR;
    std::string text = report.text;
    if (with_details && report.kind != kolvar::core::ReportKind::Information &&
        !report.details.empty())
        text += "\n\n" + report.details;
    UINT buttons = MB_OK;
    if (offer_preview) {
        buttons |= MB_HELP;
        preview_hook =
            SetWindowsHookExW(WH_CBT, name_preview_button, nullptr, GetCurrentThreadId());
    }
    MessageBoxW(owner, wide(text).c_str(), wide(report.caption).c_str(), buttons | icon);
    if (preview_hook) {
        UnhookWindowsHookEx(preview_hook);
        preview_hook = nullptr;
    }
}

// The folder the chooser last opened files from or the last conversion was in, per user.
std::wstring remembered_folder() {
    wchar_t folder[32768];
    DWORD size = sizeof folder;
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kLastFolderValue, RRF_RT_REG_SZ, nullptr,
                     folder, &size) != ERROR_SUCCESS)
        return {};
    return folder;
}

void remember_folder_of(const std::string &path_utf8) {
    const std::wstring folder = wide(kolvar::core::folder_of(path_utf8));
    if (folder.empty())
        return;
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, kLastFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Converts one file and reads back what the library said: the one step of a single conversion
// and of each file of a batch. Runs on whichever thread calls it; it touches no window.
kolvar::core::Outcome convert_one(ConvertFn convert, const std::string &path,
                                  const kolvar::core::ConvertArguments &a) {
    // The library takes the path in the process's code page (UTF-8 by the program's manifest
    // on current Windows, the system's code page on older ones).
    std::string ansi_path;
    if (!to_code_page(CP_ACP, wide(path), &ansi_path))
        return kolvar::core::make_outcome(path, 0,
                                          std::string("error: ") + kPathNotInCodePage + "\n");
    std::vector<char> buffer(ansi_path.begin(), ansi_path.end());
    buffer.push_back('\0');
    int result = 0;
    std::string printed = kolvar::win32::capture_output([&] {
        result =
            convert(buffer.data(), a.elastic_to_machine, a.systems, a.no_board, a.keep_press_line);
    });
    return kolvar::core::make_outcome(path, result, utf8(from_code_page(CP_ACP, printed)));
}

void set_path_text(HWND dialog, DialogState &state, const std::wstring &path) {
    state.setting_path = true;
    SetDlgItemTextW(dialog, IDC_SOURCE_PATH, path.c_str());
    state.setting_path = false;
}

void set_status(HWND dialog, const std::string &text) {
    SetDlgItemTextW(dialog, IDC_STATUS, wide(text).c_str());
}

// Grows the window downwards for the file list and the progress bar, or shrinks it back.
void show_file_list(HWND dialog, bool shown) {
    ShowWindow(GetDlgItem(dialog, IDC_FILE_LIST), shown ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_BATCH_PROGRESS), shown ? SW_SHOW : SW_HIDE);
    if (!shown) {
        ListView_DeleteAllItems(GetDlgItem(dialog, IDC_FILE_LIST));
        set_status(dialog, "");
    }
    RECT r{0, 0, kWidth, shown ? kHeightWithList : kHeight};
    MapDialogRect(dialog, &r);
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool batch_running(const DialogState &state) {
    return state.worker.joinable();
}

// One file fills the path field; two or more are listed as a batch, the first of them in the
// path field.
void set_files(HWND dialog, DialogState &state, const std::vector<std::wstring> &paths) {
    if (paths.empty() || batch_running(state))
        return;
    set_path_text(dialog, state, paths.front());
    state.batch_files.clear();
    if (paths.size() == 1) {
        show_file_list(dialog, false);
        return;
    }
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    ListView_DeleteAllItems(list);
    for (const std::wstring &path : paths) {
        state.batch_files.push_back(utf8(path));
        std::wstring name = wide(kolvar::core::file_name(state.batch_files.back()));
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = static_cast<int>(state.batch_files.size() - 1);
        item.pszText = name.data();
        item.iImage = I_IMAGENONE;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    HWND progress = GetDlgItem(dialog, IDC_BATCH_PROGRESS);
    SendMessageW(progress, PBM_SETRANGE32, 0, static_cast<LPARAM>(paths.size()));
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    set_status(dialog, kolvar::core::text::fill(kolvar::core::text::kFilesListed,
                                                {std::to_string(paths.size())}));
    show_file_list(dialog, true);
}

// The chooser takes several files at once and opens in the remembered folder.
void browse(HWND dialog, DialogState &state) {
    using namespace kolvar::core::text;
    std::vector<wchar_t> file(65536, L'\0');
    // Two filters, each a shown name and a pattern, the list ended by an empty name.
    std::wstring filter =
        wide(std::string(kTarvoFilterName) + " (" + kTarvoFilterPattern.str() + ")");
    filter += L'\0' + wide(kTarvoFilterPattern) + L'\0';
    filter += wide(std::string(kAllFilesFilterName) + " (" + kAllFilesFilterPattern.str() + ")");
    filter += L'\0' + wide(kAllFilesFilterPattern) + L'\0';
    const std::wstring folder = remembered_folder();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&ofn))
        return;
    // One file: its whole path. Several: the folder, then each name, each ended by a nul.
    std::vector<std::wstring> words;
    for (const wchar_t *at = file.data(); *at; at += wcslen(at) + 1)
        words.emplace_back(at);
    std::vector<std::wstring> paths;
    if (words.size() == 1) {
        paths = words;
    } else {
        std::wstring base = words.front();
        if (!base.empty() && base.back() != L'\\')
            base += L'\\';
        for (size_t i = 1; i < words.size(); ++i)
            paths.push_back(base + words[i]);
    }
    if (!paths.empty())
        remember_folder_of(utf8(paths.front()));
    set_files(dialog, state, paths);
}

void run_conversion(HWND dialog, DialogState &state) {
    const std::string path = utf8(control_text(dialog, IDC_SOURCE_PATH));
    if (path.empty())
        return;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // wait cursor
    const kolvar::core::Outcome outcome =
        convert_one(state.convert, path, arguments_from_controls(dialog));
    SetCursor(previous);
    remember_folder_of(path);
    kolvar::core::Report report = kolvar::core::single_report(outcome);
    if (!outcome.converted) {
        show_report(dialog, report);
        return;
    }
    // The new pair, checked and drawn now, so that the box can say whether it is consistent.
    state.shown_pair =
        std::make_shared<const kolvar::core::PairPreview>(kolvar::core::preview_pair(path));
    kolvar::core::add_pair_check(report, *state.shown_pair);
    show_report(dialog, report, true, true);
    state.shown_pair.reset();
}

// An empty path: the field takes the focus, and the message right under it says what to do.
void answer_empty_path(HWND dialog) {
    HWND message = GetDlgItem(dialog, IDC_PATH_MESSAGE);
    SetWindowTextW(message, wide(kolvar::core::text::kPathEmpty).c_str());
    ShowWindow(message, SW_SHOW);
    SendMessageW(dialog, WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_SOURCE_PATH)), TRUE);
}

void set_inputs_enabled(HWND dialog, bool enabled) {
    for (int id : {IDC_CONVERT, IDC_SOURCE_PATH, IDC_BROWSE, IDC_ELASTIC_TO_MACHINE,
                   IDC_SINGLE_SYSTEM, IDC_REPLACE_PRESS_LINE, IDC_KEEP_PRESS_LINE, IDC_NO_BOARD})
        EnableWindow(GetDlgItem(dialog, id), enabled);
    DragAcceptFiles(dialog, enabled);
    if (enabled)
        SendMessageW(dialog, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_CONVERT)), TRUE);
}

void set_list_icon(HWND dialog, int index, int icon) {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iImage = icon;
    SendDlgItemMessageW(dialog, IDC_FILE_LIST, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// The conversions run one after another on one worker thread, so that the window keeps
// painting and shows the progress; the worker hands each outcome to the window by a message.
// Capturing the library's output redirects the process's standard output, which nothing else
// in this program writes to.
void start_batch(HWND dialog, DialogState &state) {
    const kolvar::core::ConvertArguments a = arguments_from_controls(dialog);
    state.outcomes.clear();
    state.stop = false;
    state.close_when_stopped = false;
    for (size_t i = 0; i < state.batch_files.size(); ++i)
        set_list_icon(dialog, static_cast<int>(i), I_IMAGENONE);
    SendDlgItemMessageW(dialog, IDC_BATCH_PROGRESS, PBM_SETPOS, 0, 0);
    set_inputs_enabled(dialog, false);
    state.worker = std::thread([dialog, convert = state.convert, files = state.batch_files, a,
                                stop = &state.stop] {
        for (size_t i = 0; i < files.size() && !*stop; ++i) {
            PostMessageW(dialog, WM_BATCH_FILE_STARTED, i, 0);
            auto result = std::make_unique<FileResult>();
            result->outcome = convert_one(convert, files[i], a);
            // The pair only checked, not drawn: the list marks an inconsistent one.
            result->inconsistent =
                result->outcome.converted && kolvar::core::preview_pair(files[i], 0).inconsistent();
            if (PostMessageW(dialog, WM_BATCH_FILE_DONE, i, reinterpret_cast<LPARAM>(result.get())))
                result.release();
        }
        PostMessageW(dialog, WM_BATCH_DONE, 0, 0);
    });
}

void file_started(HWND dialog, const DialogState &state, size_t index) {
    if (index >= state.batch_files.size())
        return;
    set_status(dialog, kolvar::core::text::fill(
                           kolvar::core::text::kConverting,
                           {kolvar::core::file_name(state.batch_files[index]),
                            std::to_string(index + 1), std::to_string(state.batch_files.size())}));
}

void file_converted(HWND dialog, DialogState &state, size_t index,
                    std::unique_ptr<FileResult> result) {
    int icon = kIconConverted;
    if (!result->outcome.converted)
        icon = kIconFailed;
    else if (!result->outcome.diagnostics.warnings.empty() || result->inconsistent)
        icon = kIconWarnings;
    set_list_icon(dialog, static_cast<int>(index), icon);
    SendDlgItemMessageW(dialog, IDC_BATCH_PROGRESS, PBM_SETPOS, index + 1, 0);
    state.outcomes.push_back(std::move(result->outcome));
}

void close_dialog(HWND dialog) {
    DestroyWindow(dialog);
}

void batch_finished(HWND dialog, DialogState &state) {
    state.worker.join();
    set_inputs_enabled(dialog, true);
    set_status(dialog, "");
    if (state.close_when_stopped) {
        close_dialog(dialog);
        return;
    }
    if (!state.batch_files.empty())
        remember_folder_of(state.batch_files.back());
    const std::vector<kolvar::core::Outcome> outcomes = std::move(state.outcomes);
    state.outcomes.clear();
    show_report(dialog, kolvar::core::batch_report(outcomes), false);
}

void request_conversion(HWND dialog, DialogState &state) {
    if (batch_running(state))
        return;
    if (!state.batch_files.empty()) {
        start_batch(dialog, state);
        return;
    }
    // The path the operator meant, shown as it will be converted.
    const std::string typed = utf8(control_text(dialog, IDC_SOURCE_PATH));
    const std::string cleaned = kolvar::core::clean_path(typed);
    if (cleaned != typed)
        set_path_text(dialog, state, wide(cleaned));
    if (cleaned.empty()) {
        answer_empty_path(dialog);
        return;
    }
    ShowWindow(GetDlgItem(dialog, IDC_PATH_MESSAGE), SW_HIDE);
    set_status(dialog, "");
    PostMessageW(dialog, WM_RUN_CONVERSION, 0, 0);
}

void files_dropped(HWND dialog, DialogState &state, HDROP drop) {
    std::vector<std::wstring> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(path);
    }
    DragFinish(drop);
    set_files(dialog, state, paths);
}

void show_about(HWND dialog, const DialogState &state) {
    DialogBoxParamW(state.instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), dialog, about_proc, 0);
}

// The window menu on a right click, as the system menu has it: minimise, close, then About.
void show_window_menu(HWND dialog, LPARAM at) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, IDM_MINIMISE, wide(kolvar::core::text::kMinimiseEntry).c_str());
    AppendMenuW(menu, MF_STRING, IDM_CLOSE, wide(kolvar::core::text::kCloseEntry).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, wide(kolvar::core::text::kAboutEntry).c_str());
    POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (p.x == -1 && p.y == -1) {  // from the keyboard: at the window's corner
        RECT r;
        GetWindowRect(dialog, &r);
        p = {r.left, r.top};
    }
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, dialog,
                   nullptr);
    DestroyMenu(menu);
}

// The template's texts are the Chinese ones; the dialog's language replaces them.
void set_texts(HWND dialog) {
    using namespace kolvar::core::text;
    SetWindowTextW(dialog, wide(kWindowCaption).c_str());
    const std::pair<int, Text> texts[] = {
        {IDC_CONVERT, kConvertButton},
        {IDC_SOURCE_PROMPT, kSourcePrompt},
        {IDC_BROWSE, kBrowseButton},
        {IDC_OTHER_GROUP, kOtherGroup},
        {IDC_ELASTIC_TO_MACHINE, kElasticToMachine},
        {IDC_SINGLE_SYSTEM, kSingleSystem},
        {IDC_PRESS_LINE_GROUP, kPressLineGroup},
        {IDC_REPLACE_PRESS_LINE, kReplacePressLine},
        {IDC_KEEP_PRESS_LINE, kKeepPressLine},
        {IDC_NO_BOARD, kNoBoard},
    };
    for (const auto &[id, t] : texts)
        SetDlgItemTextW(dialog, id, wide(t).c_str());
}

void init_dialog(HWND dialog, DialogState *state) {
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    set_texts(dialog);
    if (HMENU menu = GetSystemMenu(dialog, FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, wide(kolvar::core::text::kAboutEntry).c_str());
    }
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state->large_icon));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state->small_icon));
    CheckDlgButton(dialog, IDC_ELASTIC_TO_MACHINE, BST_CHECKED);
    CheckRadioButton(dialog, IDC_REPLACE_PRESS_LINE, IDC_NO_BOARD, IDC_REPLACE_PRESS_LINE);

    // The file list: one column as wide as the list, each file's name behind its outcome icon.
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    state->list_icons = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 3, 0);
    for (LPCWSTR icon : {IDI_INFORMATION, IDI_WARNING, IDI_ERROR})
        ImageList_AddIcon(state->list_icons, static_cast<HICON>(LoadImageW(
                                                 nullptr, icon, IMAGE_ICON, cx, cy, LR_SHARED)));
    ListView_SetImageList(list, state->list_icons, LVSIL_SMALL);
    RECT r;
    GetClientRect(list, &r);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = r.right - r.left - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    DragAcceptFiles(dialog, TRUE);
    set_files(dialog, *state, state->initial_files);
}

// Minimised, the window shows the program icon in the middle of its client area.
bool paint_minimised(HWND dialog, const DialogState &state) {
    if (!IsIconic(dialog))
        return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    SendMessageW(dialog, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    RECT r;
    GetClientRect(dialog, &r);
    DrawIcon(dc, (r.right - r.left - cx + 1) / 2, (r.bottom - r.top - cy + 1) / 2,
             state.large_icon);
    EndPaint(dialog, &ps);
    return true;
}

INT_PTR CALLBACK main_proc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    auto *state = reinterpret_cast<DialogState *>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    switch (message) {
        case WM_INITDIALOG:
            init_dialog(dialog, reinterpret_cast<DialogState *>(l));
            return TRUE;  // the dialog manager sets the first focus
        case WM_SYSCOMMAND:
            if ((w & 0xFFF0) == IDM_ABOUTBOX) {
                show_about(dialog, *state);
                return TRUE;
            }
            return FALSE;
        case WM_HELP:  // F1
            show_about(dialog, *state);
            return TRUE;
        case WM_CONTEXTMENU:
            show_window_menu(dialog, l);
            return TRUE;
        case WM_DROPFILES:
            files_dropped(dialog, *state, reinterpret_cast<HDROP>(w));
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(w)) {
                case IDC_BROWSE:
                    browse(dialog, *state);
                    return TRUE;
                case IDC_CONVERT:
                    request_conversion(dialog, *state);
                    return TRUE;
                case IDC_SOURCE_PATH:
                    if (HIWORD(w) == EN_CHANGE)
                        ShowWindow(GetDlgItem(dialog, IDC_PATH_MESSAGE), SW_HIDE);
                    // A path typed by hand replaces a listed batch.
                    if (HIWORD(w) == EN_CHANGE && !state->setting_path &&
                        !state->batch_files.empty() && !batch_running(*state)) {
                        state->batch_files.clear();
                        show_file_list(dialog, false);
                    }
                    return TRUE;
                case IDM_ABOUTBOX:
                    show_about(dialog, *state);
                    return TRUE;
                case IDM_MINIMISE:
                    ShowWindow(dialog, SW_MINIMIZE);
                    return TRUE;
                case IDM_CLOSE:
                case IDCANCEL:
                    SendMessageW(dialog, WM_CLOSE, 0, 0);
                    return TRUE;
            }
            return FALSE;
        case WM_CTLCOLORSTATIC:
            // The message under the path field in a warning red.
            if (reinterpret_cast<HWND>(l) == GetDlgItem(dialog, IDC_PATH_MESSAGE)) {
                HDC dc = reinterpret_cast<HDC>(w);
                SetTextColor(dc, RGB(0xC0, 0x00, 0x00));
                SetBkMode(dc, TRANSPARENT);
                return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
            }
            return FALSE;
        case WM_OPEN_PREVIEW:
            // The preview button of an open result box.
            if (state && state->shown_pair)
                kolvar::win32::open_preview(state->instance, dialog, state->shown_pair);
            return TRUE;
        case WM_RUN_CONVERSION:
            run_conversion(dialog, *state);
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        case WM_BATCH_FILE_STARTED:
            file_started(dialog, *state, w);
            return TRUE;
        case WM_BATCH_FILE_DONE:
            file_converted(dialog, *state, w,
                           std::unique_ptr<FileResult>(reinterpret_cast<FileResult *>(l)));
            return TRUE;
        case WM_BATCH_DONE:
            batch_finished(dialog, *state);
            return TRUE;
        case WM_PAINT:
            return state && paint_minimised(dialog, *state);
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(state->large_icon);
        case WM_CLOSE:
            // Mid-batch the window closes once the file being converted is done.
            if (batch_running(*state)) {
                state->stop = true;
                state->close_when_stopped = true;
                return TRUE;
            }
            close_dialog(dialog);
            return TRUE;
        case WM_DESTROY:
            PostQuitMessage(0);
            return TRUE;
    }
    return FALSE;
}

// Loads tarvo.dll from the program's own folder and binds its entry; on failure says why in
// an error box and returns nothing.
ConvertFn load_library() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = (n > 0 && n < MAX_PATH) ? std::wstring(self, n) : std::wstring();
    size_t slash = path.find_last_of(L"\\/");
    path =
        (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + kLibraryName;

    std::wstring reason;
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ConvertFn convert = nullptr;
    if (!library) {
        reason = path + L": " + system_error_text(GetLastError());
    } else {
        convert = reinterpret_cast<ConvertFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, kEntryName)));
        if (!convert)
            reason = path + L": " + wide(kEntryName) + L": " + system_error_text(GetLastError());
    }
    if (!convert) {
        std::wstring text = wide(
            kolvar::core::text::fill(kolvar::core::text::kLibraryMissing, {utf8(kLibraryName)}));
        MessageBoxW(nullptr, (text + L"\n\n" + reason).c_str(),
                    wide(kolvar::core::text::kWindowCaption).c_str(), MB_OK | MB_ICONERROR);
    }
    return convert;
}

// The language the dialog speaks: KOLVAR_LANGUAGE ("zh" or "en") when set, else the user's
// setting (HKEY_CURRENT_USER\Software\Kolvar, value Language, "zh" or "en"), else English
// when the user's interface language is English, else Chinese.
kolvar::core::Language choose_language() {
    wchar_t value[32] = L"";
    DWORD n = GetEnvironmentVariableW(L"KOLVAR_LANGUAGE", value, 32);
    if (n == 0 || n >= 32) {
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"Language", RRF_RT_REG_SZ, nullptr,
                         value, &size) != ERROR_SUCCESS)
            value[0] = L'\0';
    }
    if (value[0])
        return kolvar::core::language_from_name(utf8(value));
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_ENGLISH
               ? kolvar::core::Language::kEnglish
               : kolvar::core::Language::kChinese;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    kolvar::core::set_language(choose_language());
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    DialogState state;
    state.instance = instance;
    state.convert = load_library();
    if (!state.convert)
        return 1;
    // The files the program was started with: a drop onto kolvar.exe, "Open with", a file type
    // opened from the file manager.
    int argc = 0;
    if (wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i)
            state.initial_files.emplace_back(argv[i]);
        LocalFree(argv);
    }
    state.large_icon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    state.small_icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                     IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0));
    // A modeless dialog with the program's own message loop, so that F1 reaches the About box
    // through the accelerator table whichever control has the focus. Closing it ends the
    // program.
    HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_KOLVAR_DIALOG), nullptr,
                                     main_proc, reinterpret_cast<LPARAM>(&state));
    if (!dialog)
        return 1;
    HACCEL keys = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsWindow(dialog) && TranslateAcceleratorW(dialog, keys, &msg))
            continue;
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (state.list_icons)
        ImageList_Destroy(state.list_icons);
    return 0;
}
