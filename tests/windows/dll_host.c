/* A program of its own that uses tarvo.dll as every Windows program does: it loads the DLL by
 * name when it runs, binds VcExecConvert with GetProcAddress, and converts in a folder with a
 * Chinese name, the path handed over as an 8-bit string in the process's code page. Each
 * conversion of the reference list (program, option bits, result, fingerprints of the control
 * and the pattern file as the Linux build gives them) must give the same bytes here.
 *
 *   kolvar-dll-host REFERENCE.txt PROGRAM_DIR
 */
#include <windows.h>

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

typedef int (*convert_fn)(const char *path, int elastic_to_machine, int systems, int no_board,
                          int keep_press_line);

/* "pattern" in Chinese: the folder the conversions run in. */
static const wchar_t kFolderName[] = L"\u82b1\u6837";

/* FNV-1a over the whole file, as 16 hex digits; "-" when there is no file. */
static void fingerprint(const char *path, char out[17]) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        strcpy(out, "-");
        return;
    }
    uint64_t h = 1469598103934665603ull;
    int c;
    while ((c = getc(f)) != EOF)
        h = (h ^ (uint8_t)c) * 1099511628211ull;
    fclose(f);
    snprintf(out, 17, "%016" PRIx64, h);
}

static int copy_file(const char *from, const char *to) {
    FILE *in = fopen(from, "rb"), *out = in ? fopen(to, "wb") : NULL;
    char buf[65536];
    size_t n;
    int ok = in && out;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0)
        ok = fwrite(buf, 1, n, out) == n;
    if (in)
        fclose(in);
    if (out)
        ok = fclose(out) == 0 && ok;
    return ok;
}

/* The path of the output beside `source` with `extension` in place of ".000". */
static void output_of(const char *source, const char *extension, char *out, size_t size) {
    snprintf(out, size, "%.*s.%s", (int)(strlen(source) - 4), source, extension);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fputs("usage: kolvar-dll-host REFERENCE.txt PROGRAM_DIR\n", stderr);
        return 2;
    }
    printf("process code page %u\n", GetACP());

    HMODULE dll = LoadLibraryW(L"tarvo.dll");
    if (!dll) {
        printf("cannot load tarvo.dll (error %lu)\n", GetLastError());
        return 1;
    }
    convert_fn convert = (convert_fn)(void (*)(void))GetProcAddress(dll, "VcExecConvert");
    if (!convert) {
        printf("tarvo.dll has no VcExecConvert (error %lu)\n", GetLastError());
        return 1;
    }

    /* The work folder: TEMP\kolvar-dll-host-PID\<Chinese name>, in the process's code page. */
    wchar_t wide[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, wide);
    if (n == 0 || n > MAX_PATH - 64)
        return 1;
    swprintf(wide + n, MAX_PATH - n, L"kolvar-dll-host-%lu", GetCurrentProcessId());
    wchar_t top[MAX_PATH];
    wcscpy(top, wide);
    CreateDirectoryW(top, NULL);
    wcscat(wide, L"\\");
    wcscat(wide, kFolderName);
    if (!CreateDirectoryW(wide, NULL)) {
        printf("cannot create the work folder (error %lu)\n", GetLastError());
        return 1;
    }
    char folder[MAX_PATH * 4];
    BOOL lossy = FALSE;
    BOOL *lossy_flag = GetACP() == CP_UTF8 ? NULL : &lossy; /* UTF-8 takes no such flag */
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, folder, sizeof folder, NULL, lossy_flag) ||
        lossy) {
        printf("the folder name has no form in code page %u\n", GetACP());
        return 1;
    }

    FILE *reference = fopen(argv[1], "r");
    if (!reference) {
        printf("cannot read %s\n", argv[1]);
        return 1;
    }
    char name[64], want_con[17], want_dat[17];
    int bits, want_result, conversions = 0, failures = 0;
    while (fscanf(reference, "%63s %d %d %16s %16s", name, &bits, &want_result, want_con,
                  want_dat) == 5) {
        char from[MAX_PATH * 4], source[MAX_PATH * 4], con[MAX_PATH * 4], dat[MAX_PATH * 4];
        snprintf(from, sizeof from, "%s/%s", argv[2], name);
        snprintf(source, sizeof source, "%s\\%s", folder, name);
        output_of(source, "con", con, sizeof con);
        output_of(source, "dat", dat, sizeof dat);
        remove(con);
        remove(dat);
        if (!copy_file(from, source)) {
            printf("cannot copy %s into the work folder\n", from);
            return 1;
        }
        int result =
            convert(source, bits & 1, (bits & 2) ? 1 : 2, (bits >> 2) & 1, (bits >> 3) & 1) != 0;
        fflush(stdout);
        char got_con[17], got_dat[17];
        fingerprint(con, got_con);
        fingerprint(dat, got_dat);
        ++conversions;
        if (result != want_result || strcmp(got_con, want_con) || strcmp(got_dat, want_dat)) {
            ++failures;
            printf("MISMATCH %s bits %d: result %d con %s dat %s, expected %d %s %s\n", name, bits,
                   result, got_con, got_dat, want_result, want_con, want_dat);
        }
        remove(con);
        remove(dat);
        remove(source);
    }
    fclose(reference);
    RemoveDirectoryW(wide);
    RemoveDirectoryW(top);
    FreeLibrary(dll);

    printf("%d conversions through tarvo.dll, %d differ from the reference\n", conversions,
           failures);
    return (conversions > 0 && failures == 0) ? 0 : 1;
}
