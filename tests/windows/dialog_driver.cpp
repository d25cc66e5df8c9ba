// Drives the Windows dialog program as an operator would, with window messages from outside:
// it starts kolvar.exe, checks the window as it opens, types paths, sets the options, presses
// the convert button, reads each result box and closes it, opens the About box from the system
// menu's command, F1 and the right-click menu, opens the preview of a new pair from its result
// box, and checks the outputs against the Linux build's fingerprints. It drops three files (one
// damaged) onto the window and starts the program with three files on its command line, and
// reads the list, the progress and the summary of each batch; it closes the window in the middle
// of a batch; it checks that the chooser opens in the folder of the last conversion after a
// restart. Then it starts the program in English, and once more without tarvo.dll beside it and
// reads the error box.
//
//   kolvar-dialog-driver KOLVAR.EXE REFERENCE.txt PROGRAM_DIR
//   kolvar-dialog-driver --shortcut LINK.lnk    starts the dialog through a shortcut, then closes
//   it
//
// Every check prints a line; the last line says how many failed.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/texts.h"
#include "preview_window.h"

namespace {

namespace text = kolvar::core::text;

constexpr int kConvert = 1002, kPath = 1000, kBrowse = 1001, kElastic = 1011, kSingle = 1012,
              kReplace = 1013, kKeep = 1014, kNoBoard = 1015;
constexpr int kStatus = 1017, kFileList = 1018, kProgress = 1019;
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

Process start(const std::wstring &exe, const std::vector<std::wstring> &files = {},
              const wchar_t *language = L"zh") {
    // The language the program speaks, whatever the prefix's user interface language is.
    SetEnvironmentVariableW(L"KOLVAR_LANGUAGE", language);
    Process p;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring command = L"\"" + exe + L"\"";
    for (const std::wstring &f : files)
        command += L" \"" + f + L"\"";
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

// The main window of `process`, once it has its controls.
HWND main_window(DWORD process) {
    return wait_for(
        [&] {
            HWND w = top_level(process, text::kWindowCaption);
            return (w && GetDlgItem(w, kConvert)) ? w : HWND{};
        },
        60);
}

// Memory inside another process, for the messages whose arguments point to memory.
class RemoteMemory {
  public:
    RemoteMemory(HANDLE process, size_t size) : process_(process) {
        at_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteMemory() {
        if (at_)
            VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory &) = delete;
    RemoteMemory &operator=(const RemoteMemory &) = delete;
    void *at() const { return at_; }
    bool write(const void *from, size_t size) {
        return at_ && WriteProcessMemory(process_, at_, from, size, nullptr);
    }
    bool read(void *into, size_t size) const {
        return at_ && ReadProcessMemory(process_, at_, into, size, nullptr);
    }
    // Keeps the memory: the process frees it itself.
    void hand_over() { at_ = nullptr; }

  private:
    HANDLE process_;
    void *at_ = nullptr;
};

// Drops `files` onto the window as the shell does: a DROPFILES block with the wide paths, each
// ended by a nul and the list by another, in the window's own process, which frees it.
bool drop_files(const Process &p, HWND window, const std::vector<std::wstring> &files) {
    std::vector<char> block(sizeof(DROPFILES));
    auto *header = reinterpret_cast<DROPFILES *>(block.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    for (const std::wstring &f : files) {
        const char *bytes = reinterpret_cast<const char *>(f.c_str());
        block.insert(block.end(), bytes, bytes + (f.size() + 1) * sizeof(wchar_t));
    }
    block.insert(block.end(), sizeof(wchar_t), '\0');
    RemoteMemory memory(p.info.hProcess, block.size());
    if (!memory.write(block.data(), block.size()))
        return false;
    if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory.at()), 0))
        return false;
    memory.hand_over();
    return true;
}

// The image of each item of the file list (-2 for none yet).
std::vector<int> list_icons(const Process &p, HWND dialog) {
    HWND list = GetDlgItem(dialog, kFileList);
    const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<int> icons;
    RemoteMemory memory(p.info.hProcess, sizeof(LVITEMW));
    for (int i = 0; i < n; ++i) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        if (!memory.write(&item, sizeof item) ||
            !SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory.at())) ||
            !memory.read(&item, sizeof item))
            item.iImage = -99;
        icons.push_back(item.iImage);
    }
    return icons;
}

// The folder the open-file chooser of `process` shows, and closes the chooser.
std::wstring chooser_folder(const Process &p, HWND chooser) {
    wchar_t folder[MAX_PATH] = L"";
    RemoteMemory memory(p.info.hProcess, sizeof folder);
    if (memory.write(folder, sizeof folder) &&
        SendMessageW(chooser, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(memory.at())) >
            0)
        memory.read(folder, sizeof folder);
    PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
    return folder;
}

struct ChooserSearch {
    DWORD process;
    HWND besides;
    HWND found = nullptr;
};

BOOL CALLBACK match_chooser(HWND w, LPARAM at) {
    auto *s = reinterpret_cast<ChooserSearch *>(at);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t cls[32];
    GetClassNameW(w, cls, 32);
    if (owner == s->process && w != s->besides && IsWindowVisible(w) &&
        lstrcmpW(cls, L"#32770") == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog of the process other than its main window.
HWND other_dialog(DWORD process, HWND main) {
    ChooserSearch search{process, main};
    EnumWindows(match_chooser, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct MenuSearch {
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK match_menu(HWND w, LPARAM at) {
    auto *s = reinterpret_cast<MenuSearch *>(at);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t cls[32];
    GetClassNameW(w, cls, 32);
    if (owner == s->process && IsWindowVisible(w) && lstrcmpW(cls, L"#32768") == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// Waits for the About box, checks it and closes it.
void take_about_box(DWORD process, const std::string &how) {
    HWND about = wait_for([&] { return top_level(process, text::kAboutCaption); }, 20);
    check(about != nullptr, "the About box opens " + how);
    if (about) {
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        wait_for([&] { return IsWindow(about) ? HWND{} : GetDesktopWindow(); }, 10);
    }
}

// The three files of a batch: two that convert and one damaged one, in a folder of their own.
struct BatchFiles {
    std::wstring folder;
    std::vector<std::wstring> paths;            // converted, damaged, converted
    std::wstring damaged_name = L"\u574f.000";  // "bad"
};

BatchFiles make_batch_files(const std::wstring &folder, const std::wstring &sample) {
    BatchFiles b;
    b.folder = folder;
    CreateDirectoryW(folder.c_str(), nullptr);
    b.paths = {folder + L"\\\u7532.000", folder + L"\\" + b.damaged_name, folder + L"\\\u4e59.000"};
    CopyFileW(sample.c_str(), b.paths[0].c_str(), FALSE);
    CopyFileW(sample.c_str(), b.paths[2].c_str(), FALSE);
    // Not a knitting program at all.
    const char junk[] = "MZ\x90\x00\x03\x80\x00\x02\x11\xff\x7f\x03";
    HANDLE f =
        CreateFileW(b.paths[1].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, junk, sizeof junk - 1, &written, nullptr);
    CloseHandle(f);
    return b;
}

void remove_batch_files(const BatchFiles &b) {
    for (const std::wstring &path : b.paths) {
        const std::wstring stem = path.substr(0, path.size() - 4);
        for (const wchar_t *ext : {L".000", L".con", L".dat"})
            DeleteFileW((stem + ext).c_str());
    }
    RemoveDirectoryW(b.folder.c_str());
}

bool exists(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The batch listed in the window, converted: the list with its icons, the progress and the
// summary box, and the outputs of the two files that convert.
void convert_listed_batch(const Process &p, HWND dialog, const BatchFiles &b,
                          const std::string &how) {
    const DWORD id = p.info.dwProcessId;
    HWND list = GetDlgItem(dialog, kFileList);
    wait_for([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 3 ? list : HWND{}; }, 20);
    check(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 3 && IsWindowVisible(list) &&
              IsWindowVisible(GetDlgItem(dialog, kProgress)),
          how + ": the three files are listed, with the progress bar");
    check(window_text(GetDlgItem(dialog, kStatus)) == text::fill(text::kFilesListed, {"3"}),
          how + ": the status line counts them (" + window_text(GetDlgItem(dialog, kStatus)) + ")");
    check(window_text(GetDlgItem(dialog, kPath)) == utf8(b.paths[0]),
          how + ": the first file is in the path field");
    for (const std::wstring &path : b.paths) {
        const std::wstring stem = path.substr(0, path.size() - 4);
        DeleteFileW((stem + L".con").c_str());
        DeleteFileW((stem + L".dat").c_str());
    }
    click(dialog, kConvert);
    HWND box = wait_for([&] { return top_level(id, text::kBatchCaption); }, 60);
    check(box != nullptr, how + ": the summary box ends the batch");
    const std::string summary = box ? static_texts(box) : "";
    // The sample's cast-on replaces rows that knit pattern lines no other row knits: a warning.
    check(summary.find(text::fill(text::kBatchCounts, {"3", "2", "2", "1"})) != std::string::npos,
          how + ": two converted with a warning each, one failed: " + summary);
    const std::string reason =
        kolvar::core::translate("no knitting rows found in " + utf8(b.paths[1]));
    check(summary.find(text::fill(text::kBatchFailed, {utf8(b.damaged_name), reason})) !=
                  std::string::npos &&
              reason.find("no knitting rows") == std::string::npos,
          how + ": the damaged file's Chinese reason (" + reason + ")");
    // Read while the box is open: the batch is over, its last message handled.
    // Both good files are the sample, converted with a warning, whose pair the check finds
    // inconsistent besides: the warning icon.
    check(list_icons(p, dialog) == std::vector<int>{1, 2, 1},
          how + ": the list shows warnings, failed, warnings");
    check(SendDlgItemMessageW(dialog, kProgress, PBM_GETPOS, 0, 0) == 3 &&
              SendDlgItemMessageW(dialog, kProgress, PBM_GETRANGE, FALSE, 0) == 3,
          how + ": the progress bar is full");
    auto pair_made = [](const std::wstring &path) {
        const std::wstring stem = path.substr(0, path.size() - 4);
        return exists(stem + L".con") && exists(stem + L".dat");
    };
    check(pair_made(b.paths[0]) && pair_made(b.paths[2]) && !pair_made(b.paths[1]),
          how + ": the two good files have their outputs, the damaged one none");
    if (box) {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        wait_for([&] { return IsWindow(box) ? HWND{} : GetDesktopWindow(); }, 10);
    }
    check(IsWindowEnabled(GetDlgItem(dialog, kConvert)) != 0,
          how + ": the controls are enabled again after the batch");
}

std::wstring remembered_folder() {
    wchar_t folder[MAX_PATH] = L"";
    DWORD size = sizeof folder;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Kolvar", L"LastFolder", RRF_RT_REG_SZ, nullptr,
                     folder, &size) != ERROR_SUCCESS)
        return {};
    return folder;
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
    Process p = start(exe, {}, L"en");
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

    // F1, wherever the focus is, and the right-click menu's last entry.
    PostMessageW(GetDlgItem(dialog, kConvert), WM_KEYDOWN, VK_F1, 0x003B0001);
    PostMessageW(GetDlgItem(dialog, kConvert), WM_KEYUP, VK_F1, 0xC03B0001);
    take_about_box(id, "with F1");
    PostMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog), MAKELPARAM(100, 100));
    MenuSearch menu{id};
    wait_for(
        [&] {
            EnumWindows(match_menu, reinterpret_cast<LPARAM>(&menu));
            return menu.found;
        },
        10);
    check(menu.found != nullptr, "a right click opens the window menu");
    if (menu.found) {
        // Up from nothing selected is the last entry, About.
        PostMessageW(dialog, WM_KEYDOWN, VK_UP, 0);
        PostMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0);
        take_about_box(id, "from the right-click menu");
    }

    PostMessageW(dialog, WM_CLOSE, 0, 0);
    check(wait_exit(p) == 0, "closing the dialog ends the program");
}

// Batches: dropped onto the window, and given on the command line; the folder remembered
// across a restart; the window closed in the middle of a batch.
void drive_batches(const std::wstring &exe, const std::wstring &top, const std::wstring &sample) {
    const BatchFiles dropped = make_batch_files(top + L"\\\u62d6\u653e", sample);  // "dropped"
    {
        Process p = start(exe);
        HWND dialog = p.started ? main_window(p.info.dwProcessId) : nullptr;
        check(dialog != nullptr, "drop: the dialog opened");
        if (!dialog)
            return;
        check(drop_files(p, dialog, dropped.paths), "drop: three files dropped onto the window");
        convert_listed_batch(p, dialog, dropped, "drop");
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        check(wait_exit(p) == 0, "drop: closing the dialog ends the program");
    }
    check(remembered_folder() == dropped.folder,
          "the batch's folder is remembered for the user: " + utf8(remembered_folder()));

    // Started with the files, as a drop onto kolvar.exe or "Open with" does it; after the
    // restart the chooser opens in the folder the last batch was in.
    const BatchFiles given = make_batch_files(top + L"\\\u547d\u4ee4", sample);  // "command"
    {
        Process p = start(exe, given.paths);
        HWND dialog = p.started ? main_window(p.info.dwProcessId) : nullptr;
        check(dialog != nullptr, "command line: the dialog opened");
        if (!dialog)
            return;
        PostMessageW(GetDlgItem(dialog, kBrowse), BM_CLICK, 0, 0);
        HWND chooser = wait_for([&] { return other_dialog(p.info.dwProcessId, dialog); }, 20);
        const std::wstring shown = chooser ? chooser_folder(p, chooser) : L"";
        check(lstrcmpiW(shown.c_str(), dropped.folder.c_str()) == 0,
              "after a restart the chooser opens in the remembered folder: " + utf8(shown));
        wait_for([&] { return other_dialog(p.info.dwProcessId, dialog) ? HWND{} : dialog; }, 10);
        convert_listed_batch(p, dialog, given, "command line");
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        check(wait_exit(p) == 0, "command line: closing the dialog ends the program");
    }

    // Two files chosen together in the chooser, which opens in the last batch's folder, are
    // listed as a batch.
    {
        Process p = start(exe);
        HWND dialog = p.started ? main_window(p.info.dwProcessId) : nullptr;
        PostMessageW(GetDlgItem(dialog, kBrowse), BM_CLICK, 0, 0);
        HWND chooser = wait_for([&] { return other_dialog(p.info.dwProcessId, dialog); }, 20);
        check(chooser != nullptr, "the chooser opens");
        if (chooser) {
            const std::wstring names = L"\"\u7532.000\" \"\u4e59.000\"";
            for (int field : {edt1, cmb13})
                if (HWND w = GetDlgItem(chooser, field))
                    SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(names.c_str()));
            PostMessageW(chooser, WM_COMMAND, IDOK, 0);
            HWND list = GetDlgItem(dialog, kFileList);
            wait_for(
                [&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2 ? list : HWND{}; },
                20);
            check(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2 &&
                      window_text(GetDlgItem(dialog, kPath)) == utf8(given.paths[0]),
                  "two files chosen together are listed, the first in the path field (" +
                      window_text(GetDlgItem(dialog, kPath)) + ")");
        }
        if (dialog)
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        wait_exit(p);
    }

    // One file on the command line fills the path and lists nothing.
    {
        Process p = start(exe, {given.paths[0]});
        HWND dialog = p.started ? main_window(p.info.dwProcessId) : nullptr;
        check(dialog && window_text(GetDlgItem(dialog, kPath)) == utf8(given.paths[0]) &&
                  !IsWindowVisible(GetDlgItem(dialog, kFileList)),
              "one file on the command line fills the path field");
        if (dialog)
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        wait_exit(p);
    }

    // Closed in the middle of a long batch: the program ends after the file being converted,
    // without a summary, and leaves every file with both outputs or none.
    {
        std::vector<std::wstring> many;
        for (int i = 0; i < 40; ++i) {
            many.push_back(given.folder + L"\\many-" + std::to_wstring(i) + L".000");
            CopyFileW(sample.c_str(), many.back().c_str(), FALSE);
        }
        Process p = start(exe, many);
        HWND dialog = p.started ? main_window(p.info.dwProcessId) : nullptr;
        if (dialog) {
            click(dialog, kConvert);
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
        check(dialog && wait_exit(p) == 0, "closed mid-batch: the program ends");
        bool whole = true;
        int converted = 0;
        for (const std::wstring &path : many) {
            const std::wstring stem = path.substr(0, path.size() - 4);
            const bool con = exists(stem + L".con"), dat = exists(stem + L".dat");
            whole = whole && con == dat;
            converted += con ? 1 : 0;
            for (const wchar_t *ext : {L".000", L".con", L".dat"})
                DeleteFileW((stem + ext).c_str());
        }
        check(whole, "closed mid-batch: every file has both outputs or none (" +
                         std::to_string(converted) + " of 40 converted)");
    }
    remove_batch_files(dropped);
    remove_batch_files(given);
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

// Opens the shortcut as the Start menu does and waits for the dialog it starts.
int start_through_shortcut(const std::wstring &link) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = link.c_str();
    info.nShow = SW_SHOWNORMAL;
    check(ShellExecuteExW(&info) != 0, "the shortcut opens");
    HWND dialog = wait_for(
        [] {
            HWND w = FindWindowW(L"#32770", wide(text::kWindowCaption.str()).c_str());
            return (w && GetDlgItem(w, kConvert)) ? w : HWND{};
        },
        60);
    check(dialog != nullptr, "the shortcut starts the dialog");
    if (dialog) {
        DWORD id = 0;
        GetWindowThreadProcessId(dialog, &id);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        check(process && WaitForSingleObject(process, 20000) == WAIT_OBJECT_0,
              "the dialog started through the shortcut closes");
        if (process)
            CloseHandle(process);
    }
    if (info.hProcess)
        CloseHandle(info.hProcess);
    std::printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}

int wmain(int argc, wchar_t **argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"--shortcut")
        return start_through_shortcut(argv[2]);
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
    drive_batches(argv[1], top, std::wstring(argv[3]) + L"\\sample.000");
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
