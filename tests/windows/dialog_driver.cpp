// Drives the Windows dialog program as an operator would, with window messages from outside:
// it starts kolvar.exe, checks the window as it opens, types paths, sets the options, presses
// the convert button, reads each result box and closes it, opens the About box from the system
// menu's command, opens the preview of a new pair from its result box, and checks the outputs
// against the Linux build's fingerprints. Then it starts the program in English, and once more
// without tarvo.dll beside it and reads the error box.
//
//   kolvar-dialog-driver KOLVAR.EXE REFERENCE.txt PROGRAM_DIR
//
// Every check prints a line; the last line says how many failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/texts.h"
#include "preview_window.h"

namespace {

namespace text = kolvar::core::text;

constexpr int kConvert = 1002, kPath = 1000, kBrowse = 1001, kElastic = 1011, kSingle = 1012,
              kReplace = 1013, kKeep = 1014, kNoBoard = 1015;
constexpr int kPathMessage = 1034;
constexpr UINT kAboutCommand = 16;

int checks = 0, failures = 0;

void check(bool ok, const std::string &what) {
    ++checks;
    if (!ok)
        ++failures;
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
}

std::wstring wide(const std::string &utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    w.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return w;
}

std::string utf8(const std::wstring &w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return s;
}

std::string window_text(HWND w) {
    wchar_t buf[4096];
    LRESULT n = SendMessageW(w, WM_GETTEXT, std::size(buf), reinterpret_cast<LPARAM>(buf));
    return utf8(std::wstring(buf, static_cast<size_t>(n)));
}

// Waits up to `seconds` for `found` to give a window.
HWND wait_for(const std::function<HWND()> &found, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (HWND w = found())
            return w;
        Sleep(50);
    }
    return nullptr;
}

// The top-level dialog of `process` with this caption (a message box or the About box).
struct TopLevelSearch {
    DWORD process;
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK match_top_level(HWND w, LPARAM p) {
    auto *s = reinterpret_cast<TopLevelSearch *>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t title[256];
    GetWindowTextW(w, title, 256);
    if (owner == s->process && IsWindowVisible(w) && s->caption == title) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND top_level(DWORD process, std::string_view caption) {
    TopLevelSearch search{process, wide(std::string(caption))};
    EnumWindows(match_top_level, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK add_static_text(HWND child, LPARAM p) {
    wchar_t cls[32];
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Static") == 0)
        *reinterpret_cast<std::string *>(p) += window_text(child) + "\n";
    return TRUE;
}

// The texts of a window's static controls, one a line.
std::string static_texts(HWND w) {
    std::string all;
    EnumChildWindows(w, add_static_text, reinterpret_cast<LPARAM>(&all));
    return all;
}

struct Box {
    std::string caption;
    std::string text;
};

// Waits for the result box of a conversion, reads it, hands it to `inspect` when given and
// presses its OK button.
Box take_result_box(DWORD process, const std::function<void(HWND)> &inspect = {}) {
    Box box;
    HWND w = wait_for(
        [&] {
            for (std::string_view caption : {text::kSuccessCaption, text::kFailureCaption})
                if (HWND b = top_level(process, std::string(caption))) {
                    box.caption = caption;
                    return b;
                }
            return HWND{};
        },
        60);
    if (!w)
        return box;
    box.text = static_texts(w);
    if (inspect)
        inspect(w);
    PostMessageW(w, WM_COMMAND, IDOK, 0);
    wait_for([&] { return IsWindow(w) ? HWND{} : GetDesktopWindow(); }, 10);
    return box;
}

std::string fingerprint(const std::wstring &path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return "-";
    uint64_t h = 1469598103934665603ull;
    char c;
    while (in.get(c))
        h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

struct Process {
    PROCESS_INFORMATION info{};
    bool started = false;
};

Process start(const std::wstring &exe, const wchar_t *language = L"zh") {
    // The language the program speaks, whatever the prefix's user interface language is.
    SetEnvironmentVariableW(L"KOLVAR_LANGUAGE", language);
    Process p;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring command = L"\"" + exe + L"\"";
    p.started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &p.info);
    return p;
}

DWORD wait_exit(const Process &p) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(p.info.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(p.info.hProcess, &code);
    else
        TerminateProcess(p.info.hProcess, 99);
    CloseHandle(p.info.hThread);
    CloseHandle(p.info.hProcess);
    return code;
}

bool is_checked(HWND dialog, int id) {
    return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void click(HWND dialog, int id) {
    SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0);
}

void set_checked(HWND dialog, int id, bool on) {
    if (is_checked(dialog, id) != on)
        click(dialog, id);
}

// The sample's pair is inconsistent: the box says so, offers the preview, and the preview shows
// the chart and each finding with its row, beside the chart, in Chinese.
void check_preview(DWORD process, HWND box) {
    const std::string note = text::fill(text::kPairInconsistentNote, {"4"});
    check(static_texts(box).find(note) != std::string::npos,
          "the result box says the check finds the pair inconsistent");
    HWND button = GetDlgItem(box, IDHELP);
    check(button && window_text(button) == std::string_view(text::kPreviewButton),
          "the result box offers " + (button ? window_text(button) : std::string("nothing")));
    if (!button)
        return;
    PostMessageW(button, BM_CLICK, 0, 0);
    const std::string caption = text::fill(text::kPreviewCaption, {"\u6837\u54c1.con"});
    HWND preview = wait_for([&] { return top_level(process, caption); }, 20);
    check(preview != nullptr, "the preview window opens: " + caption);
    if (!preview)
        return;
    check(IsWindow(box) && IsWindowVisible(box), "the result box stays while the preview is open");
    const std::string verdict = window_text(GetDlgItem(preview, kolvar::win32::kPreviewVerdict));
    check(verdict.find(text::fill(text::kInconsistent, {"4"})) != std::string::npos &&
              verdict.find(text::fill(text::kFindingAtRow, {"28", ""})) != std::string::npos,
          "the verdict lists the findings with their rows: " + verdict);
    HWND chart = GetDlgItem(preview, kolvar::win32::kPreviewChart);
    const LRESULT size = SendMessageW(chart, kolvar::win32::kPreviewChartSize, 0, 0);
    check(LOWORD(size) > 100 && HIWORD(size) > 100,
          "the chart is drawn: " + std::to_string(LOWORD(size)) + " x " +
              std::to_string(HIWORD(size)));
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(chart, SB_VERT, &si);
    check(si.nPos + static_cast<int>(si.nPage) >= si.nMax,
          "the chart opens at its bottom, where row 1 is");
    const LRESULT zoom = SendMessageW(chart, kolvar::win32::kPreviewZoom, 0, 0);
    SendDlgItemMessageW(preview, kolvar::win32::kPreviewZoomIn, BM_CLICK, 0, 0);
    check(SendMessageW(chart, kolvar::win32::kPreviewZoom, 0, 0) == zoom + 1, "zoom in");
    PostMessageW(preview, WM_CLOSE, 0, 0);
    wait_for([&] { return IsWindow(preview) ? HWND{} : GetDesktopWindow(); }, 10);
}

// In English: the controls' texts and a failure with the library's own reason.
void drive_in_english(const std::wstring &exe, const std::wstring &folder) {
    Process p = start(exe, L"en");
    if (!p.started)
        return;
    const DWORD id = p.info.dwProcessId;
    auto english = [](const kolvar::core::text::Text &t) { return std::string(t.english); };
    HWND dialog = wait_for(
        [&] {
            HWND w = top_level(id, english(text::kWindowCaption));
            return (w && GetDlgItem(w, kConvert)) ? w : HWND{};
        },
        60);
    check(dialog != nullptr, "English: the dialog opened");
    if (!dialog) {
        TerminateProcess(p.info.hProcess, 99);
        return;
    }
    check(window_text(GetDlgItem(dialog, kConvert)) == english(text::kConvertButton) &&
              window_text(GetDlgItem(dialog, kNoBoard)) == english(text::kNoBoard),
          "English: the controls' texts");
    const std::wstring missing = folder + L"\\missing.000";
    SendDlgItemMessageW(dialog, kPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(missing.c_str()));
    click(dialog, kConvert);
    HWND box = wait_for([&] { return top_level(id, english(text::kFailureCaption)); }, 60);
    const std::string said = box ? static_texts(box) : std::string();
    check(said.find(english(text::kFailure)) != std::string::npos &&
              said.find("cannot open ") != std::string::npos &&
              said.find("No such file or directory") != std::string::npos,
          "English: the failure box gives the library's reason in English: " + said);
    if (box)
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    Sleep(500);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    check(wait_exit(p) == 0, "English: closing the dialog ends the program");
}

void drive_dialog(const std::wstring &exe, const std::map<std::string, std::string> &reference,
                  const std::wstring &folder, const std::wstring &source_from) {
    const std::wstring source = folder + L"\\\u6837\u54c1.000";  // "sample" in Chinese
    const std::wstring stem = source.substr(0, source.size() - 4);
    check(CopyFileW(source_from.c_str(), source.c_str(), FALSE) != 0, "sample copied");

    Process p = start(exe);
    check(p.started, "kolvar.exe started");
    if (!p.started)
        return;
    const DWORD id = p.info.dwProcessId;
    HWND dialog = wait_for(
        [&] {
            HWND w = top_level(id, text::kWindowCaption);
            return (w && GetDlgItem(w, kConvert)) ? w : HWND{};
        },
        60);
    check(dialog != nullptr, "the dialog opened");
    if (!dialog) {
        TerminateProcess(p.info.hProcess, 99);
        return;
    }

    // As it opens: the texts of the template, the start-up options and the tab order.
    const std::pair<int, std::string_view> texts[] = {
        {kConvert, text::kConvertButton},    {kBrowse, text::kBrowseButton},
        {kElastic, text::kElasticToMachine}, {kSingle, text::kSingleSystem},
        {kReplace, text::kReplacePressLine}, {kKeep, text::kKeepPressLine},
        {kNoBoard, text::kNoBoard},
    };
    for (auto [control, t] : texts)
        check(window_text(GetDlgItem(dialog, control)) == t,
              "text of control " + std::to_string(control));
    check(window_text(GetDlgItem(dialog, kPath)).empty(), "the path field starts empty");
    check(is_checked(dialog, kElastic) && !is_checked(dialog, kSingle) &&
              is_checked(dialog, kReplace) && !is_checked(dialog, kKeep) &&
              !is_checked(dialog, kNoBoard),
          "start-up options: elastic to machine, replace the press-line pattern");
    std::vector<int> order;
    HWND at = GetDlgItem(dialog, kConvert);
    for (int i = 0; i < 8; ++i) {
        at = GetNextDlgTabItem(dialog, at, FALSE);
        order.push_back(GetDlgCtrlID(at));
    }
    check(order == std::vector<int>{kPath, kBrowse, kElastic, kSingle, kReplace, kConvert, kPath,
                                    kBrowse},
          "tab order: convert, path, browse, the two check boxes, the selected radio button");

    // The system menu ends with a separator and the About entry.
    if (HMENU menu = GetSystemMenu(dialog, FALSE)) {
        const int n = GetMenuItemCount(menu);
        wchar_t entry[128] = L"";
        GetMenuStringW(menu, n - 1, entry, 128, MF_BYPOSITION);
        check(n >= 2 && GetMenuItemID(menu, n - 1) == kAboutCommand &&
                  utf8(entry) == std::string_view(text::kAboutEntry) &&
                  (GetMenuState(menu, n - 2, MF_BYPOSITION) & MF_SEPARATOR),
              "the system menu ends with a separator and " + utf8(entry));
    } else {
        std::printf("skip the system menu of another process cannot be read here\n");
    }

    // An empty path, or nothing but blanks and quotes: no box, but the field takes the focus
    // and the message under it says what to do.
    for (const wchar_t *typed : {L"", L"  \"\" "}) {
        SendDlgItemMessageW(dialog, kPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed));
        click(dialog, kConvert);
        Sleep(1000);
        check(!top_level(id, std::string(text::kSuccessCaption)) &&
                  !top_level(id, std::string(text::kFailureCaption)),
              "an empty path shows no box");
        HWND message = GetDlgItem(dialog, kPathMessage);
        check(message && IsWindowVisible(message) &&
                  window_text(message) == std::string_view(text::kPathEmpty),
              "an empty path: the message under the field says what to do");
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        GetGUIThreadInfo(p.info.dwThreadId, &gui);
        check(gui.hwndFocus == GetDlgItem(dialog, kPath), "an empty path: the field has the focus");
    }

    // A typed path in a folder with a Chinese name, in several option settings; the outputs
    // must be those of the Linux build for the option bits the controls map to.
    struct Setting {
        bool elastic, single;
        int press;  // the radio button to select
        int bits;   // elastic | single << 1 | no_board << 2 | keep << 3
        const char *name;
    } settings[] = {
        {true, false, kReplace, 1, "start-up options"},
        {true, true, kReplace, 3, "single system"},
        {true, false, kNoBoard, 13, "no cast-on board"},
        {true, false, kKeep, 9, "keep the press-line pattern"},
        {false, false, kReplace, 0, "elastic not left to the machine"},
    };
    SendDlgItemMessageW(dialog, kPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(source.c_str()));
    Sleep(300);
    check(!IsWindowVisible(GetDlgItem(dialog, kPathMessage)), "a path typed: the message goes");
    for (const Setting &s : settings) {
        DeleteFileW((stem + L".con").c_str());
        DeleteFileW((stem + L".dat").c_str());
        set_checked(dialog, kElastic, s.elastic);
        set_checked(dialog, kSingle, s.single);
        click(dialog, s.press);
        click(dialog, kConvert);
        // The first box's preview button opens the preview of the new pair.
        std::function<void(HWND)> preview;
        if (&s == &settings[0])
            preview = [&](HWND b) { check_preview(id, b); };
        Box box = take_result_box(id, preview);
        check(box.caption == std::string_view(text::kSuccessCaption) &&
                  box.text.find(text::kSuccess) != std::string::npos,
              std::string(s.name) + ": success box (" + box.caption + ": " + box.text + ")");
        const std::string key = "sample.000 " + std::to_string(s.bits);
        const std::string got = fingerprint(stem + L".con") + " " + fingerprint(stem + L".dat");
        auto want = reference.find(key);
        check(want != reference.end() && want->second == got,
              std::string(s.name) + ": outputs as on Linux (" + got + ")");
    }

    // A file that does not exist: the failure box, with what the library printed.
    const std::wstring missing = folder + L"\\missing.000";
    SendDlgItemMessageW(dialog, kPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(missing.c_str()));
    click(dialog, kConvert);
    Box failed = take_result_box(id);
    check(failed.caption == std::string_view(text::kFailureCaption) &&
              failed.text.find(text::kFailure) != std::string::npos,
          "a missing file: failure box (" + failed.caption + ")");
    check(failed.text.find("open file") != std::string::npos,
          "the failure box shows the library's diagnostics: " + failed.text);

    // The About box, from the system menu's command.
    PostMessageW(dialog, WM_SYSCOMMAND, kAboutCommand, 0);
    HWND about = wait_for([&] { return top_level(id, std::string(text::kAboutCaption)); }, 20);
    check(about != nullptr, "the About box opens from the system command");
    if (about) {
        check(static_texts(about).find(std::string_view(text::kAboutVersion)) != std::string::npos,
              "the About box names version 1.70");
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        wait_for([&] { return IsWindow(about) ? HWND{} : GetDesktopWindow(); }, 10);
    }

    PostMessageW(dialog, WM_CLOSE, 0, 0);
    check(wait_exit(p) == 0, "closing the dialog ends the program");
}

void without_library(const std::wstring &exe, const std::wstring &folder) {
    const std::wstring lonely = folder + L"\\kolvar.exe";
    check(CopyFileW(exe.c_str(), lonely.c_str(), FALSE) != 0, "kolvar.exe copied alone");
    Process p = start(lonely);
    if (!p.started)
        return;
    HWND box = wait_for(
        [&] {
            HWND w = top_level(p.info.dwProcessId, text::kWindowCaption);
            return (w && !GetDlgItem(w, kConvert)) ? w : HWND{};
        },
        60);
    const std::string expected = text::fill(text::kLibraryMissing, {"tarvo.dll"});
    check(box && static_texts(box).find(expected) != std::string::npos,
          "without tarvo.dll: an error box says so (" + (box ? static_texts(box) : "") + ")");
    if (box)
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    check(wait_exit(p) == 1, "without tarvo.dll the program ends");
    DeleteFileW(lonely.c_str());
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc != 4) {
        std::fputs("usage: kolvar-dialog-driver KOLVAR.EXE REFERENCE.txt PROGRAM_DIR\n", stderr);
        return 2;
    }
    std::map<std::string, std::string> reference;  // "name bits" -> "con dat"
    std::ifstream in(argv[2]);
    std::string name, con, dat;
    int bits, result;
    while (in >> name >> bits >> result >> con >> dat)
        reference[name + " " + std::to_string(bits)] = con + " " + dat;
    check(!reference.empty(), "reference read");

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring top =
        std::wstring(temp) + L"kolvar-dialog-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = top + L"\\\u82b1\u6837";  // "pattern" in Chinese
    CreateDirectoryW(top.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);

    drive_dialog(argv[1], reference, folder, std::wstring(argv[3]) + L"\\sample.000");
    drive_in_english(argv[1], folder);
    without_library(argv[1], top);

    // Clean up the work folder.
    for (const wchar_t *f : {L"\\\u6837\u54c1.000", L"\\\u6837\u54c1.con", L"\\\u6837\u54c1.dat"})
        DeleteFileW((folder + f).c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(top.c_str());

    std::printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
