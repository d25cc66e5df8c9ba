// Kolvar on Windows: the dialog program that converts Tarvo knitting programs for the machine
// controller, as a dialog from the program's resource template. The conversion library,
// tarvo.dll, is loaded from the program's own folder at start and its entry bound by name.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <commdlg.h>

#include <memory>
#include <string>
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
// What the result box's preview button posts to the dialog.
constexpr UINT WM_OPEN_PREVIEW = WM_USER + 102;

constexpr wchar_t kLibraryName[] = L"tarvo.dll";
constexpr char kEntryName[] = "VcExecConvert";

// A path the process's code page has no characters for cannot reach the library.
constexpr char kPathNotInCodePage[] = "路径中有当前代码页无法表示的字符";

struct DialogState {
    HINSTANCE instance = nullptr;
    ConvertFn convert = nullptr;
    HICON large_icon = nullptr;
    HICON small_icon = nullptr;
    // The pair whose result box is open, for its preview button.
    std::shared_ptr<const kolvar::core::PairPreview> shown_pair;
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

void show_report(HWND owner, const kolvar::core::Report &report, bool offer_preview = false) {
    UINT icon = MB_ICONINFORMATION;
    if (report.kind == kolvar::core::ReportKind::Warning)
        icon = MB_ICONWARNING;
    else if (report.kind == kolvar::core::ReportKind::Error)
        icon = MB_ICONERROR;
    // A message box has no details area: what the library printed follows the text whenever
    // there is something to explain.
    std::string text = report.text;
    if (report.kind != kolvar::core::ReportKind::Information && !report.details.empty())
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

void browse(HWND dialog) {
    wchar_t file[32768] = L"";
    // One filter entry: "*.000" shown, "*.000" matched.
    static const wchar_t kFilter[] = L"*.000\0*.000\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = static_cast<DWORD>(std::size(file));
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (GetOpenFileNameW(&ofn))
        SetDlgItemTextW(dialog, IDC_SOURCE_PATH, file);
}

void run_conversion(HWND dialog, DialogState &state) {
    const std::string path = kolvar::core::clean_path(utf8(control_text(dialog, IDC_SOURCE_PATH)));
    if (path.empty())
        return;
    const kolvar::core::ConvertArguments a = arguments_from_controls(dialog);
    // The library takes the path in the process's code page (UTF-8 by the program's manifest
    // on current Windows, the system's code page on older ones).
    std::string ansi_path;
    if (!to_code_page(CP_ACP, wide(path), &ansi_path)) {
        show_report(dialog, kolvar::core::single_report(kolvar::core::make_outcome(
                                path, 0, std::string("error: ") + kPathNotInCodePage + "\n")));
        return;
    }
    std::vector<char> buffer(ansi_path.begin(), ansi_path.end());
    buffer.push_back('\0');
    int result = 0;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // wait cursor
    std::string printed = kolvar::win32::capture_output([&] {
        result = state.convert(buffer.data(), a.elastic_to_machine, a.systems, a.no_board,
                               a.keep_press_line);
    });
    SetCursor(previous);
    const std::string printed_utf8 = utf8(from_code_page(CP_ACP, printed));
    const kolvar::core::Outcome outcome = kolvar::core::make_outcome(path, result, printed_utf8);
    kolvar::core::Report report = kolvar::core::single_report(outcome);
    if (!outcome.converted) {
        show_report(dialog, report);
        return;
    }
    // The new pair, checked and drawn now, so that the box can say whether it is consistent.
    state.shown_pair =
        std::make_shared<const kolvar::core::PairPreview>(kolvar::core::preview_pair(path));
    kolvar::core::add_pair_check(report, *state.shown_pair);
    show_report(dialog, report, true);
    state.shown_pair.reset();
}

// An empty path: the field takes the focus, and the message right under it says what to do.
void answer_empty_path(HWND dialog) {
    SetDlgItemTextW(dialog, IDC_SOURCE_PATH, L"");
    HWND message = GetDlgItem(dialog, IDC_PATH_MESSAGE);
    SetWindowTextW(message, wide(kolvar::core::text::kPathEmpty).c_str());
    ShowWindow(message, SW_SHOW);
    SendMessageW(dialog, WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_SOURCE_PATH)), TRUE);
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
                DialogBoxParamW(state->instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), dialog, about_proc,
                                0);
                return TRUE;
            }
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(w)) {
                case IDC_BROWSE:
                    browse(dialog);
                    return TRUE;
                case IDC_CONVERT:
                    if (kolvar::core::clean_path(utf8(control_text(dialog, IDC_SOURCE_PATH)))
                            .empty()) {
                        answer_empty_path(dialog);
                        return TRUE;
                    }
                    ShowWindow(GetDlgItem(dialog, IDC_PATH_MESSAGE), SW_HIDE);
                    PostMessageW(dialog, WM_RUN_CONVERSION, 0, 0);
                    return TRUE;
                case IDC_SOURCE_PATH:
                    if (HIWORD(w) == EN_CHANGE)
                        ShowWindow(GetDlgItem(dialog, IDC_PATH_MESSAGE), SW_HIDE);
                    return FALSE;
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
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
        case WM_PAINT:
            return state && paint_minimised(dialog, *state);
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(state->large_icon);
        case WM_CLOSE:
            EndDialog(dialog, IDCANCEL);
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
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Kolvar", L"Language", RRF_RT_REG_SZ,
                         nullptr, value, &size) != ERROR_SUCCESS)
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
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    DialogState state;
    state.instance = instance;
    state.convert = load_library();
    if (!state.convert)
        return 1;
    state.large_icon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    state.small_icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                     IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0));
    // Closing the dialog ends the program.
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_KOLVAR_DIALOG), nullptr, main_proc,
                    reinterpret_cast<LPARAM>(&state));
    return 0;
}
