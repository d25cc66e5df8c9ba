// kolvar-inspect: prints a control or pattern file of either layout as a readable table, and
// draws a pattern file as a picture.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "driver/file_io.h"
#include "decode/decode_file.h"
#include "decode/png_render.h"
#include "kolvar_version.h"

namespace {

using namespace kolvar::inspect;

const char kUsage[] =
    "usage: kolvar-inspect [options] FILE.con|FILE.dat\n"
    "Prints a control file (.con) or pattern file (.dat) of either layout as a table.\n"
    "\n"
    "  --row N            one control row, single-system record or pattern line (from 1) in full\n"
    "  --json             machine-readable output (one JSON object)\n"
    "  --layout two|single  read the file in this layout instead of recognising it\n"
    "  --png OUT.png      draw the pattern file as a picture instead of printing it\n"
    "  --scale N          picture pixels per pattern pixel each way, 1 to 64 (default 4)\n"
    "  --grid             grid lines between the cells of the picture\n"
    "  --line-numbers     pattern line numbers in a margin on the left of the picture\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Layouts are recognised by header and size:\n"
    "  control, two-system:    a 128-byte header of zeros, size a multiple of 128, one row\n"
    "                          of 128 bytes after it per knitting row\n"
    "  control, single-system: bytes 0-1 zero, the record count N in bytes 2-3 and\n"
    "                          4 + 182 N <= size (bytes of an earlier file may follow);\n"
    "                          a count of 0 only when the companion pattern file is\n"
    "                          single-system or --layout single is given\n"
    "  pattern, two-system:    width and height in bytes 0-3, bytes 4-15 zero,\n"
    "                          16 + width / 2 * height <= size, two 4-bit pixels a byte\n"
    "  pattern, single-system: width and height in bytes 0-3, 4 + width * height <= size,\n"
    "                          one pixel a byte, every pixel byte 0 to 16\n"
    "When both layouts fit, the companion file of the same base name (.dat beside a .con,\n"
    ".con beside a .dat) decides; without one a control file is read as two-system and a\n"
    "pattern file as single-system, with a note on standard error.\n"
    "\n"
    "Picture: pattern line 1 at the top, pixel 0 on the left. Palette: 0 white (empty),\n"
    "1 e6194b red, 2 3cb44b green, 3 ffe119 yellow, 4 4363d8 blue, 5 f58231 orange,\n"
    "6 911eb4 purple, 7 42d4f4 cyan, 8 f032e6 magenta, 9 bfef45 lime, 10 fabed4 pink,\n"
    "11 469990 teal, 12 dcbeff lavender, 13 9a6324 brown, 14 800000 maroon, 15 black;\n"
    "values above 15 grey 808080; grid c8c8c8.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be read or fits no layout,\n"
    "2 for a usage error.\n";

int usage_error(const std::string &message) {
    std::fprintf(stderr, "kolvar-inspect: %s (see --help)\n", message.c_str());
    return 2;
}

bool parse_number(const std::string &s, long lo, long hi, long *out) {
    if (s.empty())
        return false;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    InspectOptions o;
    PictureOptions picture;
    std::optional<std::string> png_path;
    std::optional<std::string> file;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string *out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (!options_done && a == "--") {
            options_done = true;
        } else if (!options_done && a.size() > 1 && a[0] == '-') {
            if (a == "--help") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (a == "--version") {
                std::puts("kolvar-inspect " KOLVAR_VERSION);
                return 0;
            } else if (a == "--json") {
                o.json = true;
            } else if (a == "--grid") {
                picture.grid = true;
            } else if (a == "--line-numbers") {
                picture.line_numbers = true;
            } else if (a == "--row") {
                long n;
                if (!value(&v))
                    return usage_error("--row needs a number");
                if (!parse_number(v, 1, 1000000000L, &n))
                    return usage_error("bad value for --row: '" + v + "'");
                o.row = n;
            } else if (a == "--scale") {
                long n;
                if (!value(&v))
                    return usage_error("--scale needs a number");
                if (!parse_number(v, 1, 64, &n))
                    return usage_error("bad value for --scale: '" + v + "' (1 to 64)");
                picture.scale = static_cast<int>(n);
            } else if (a == "--layout") {
                if (!value(&v))
                    return usage_error("--layout needs two or single");
                if (v == "two")
                    o.layout = Layout::kTwoSystem;
                else if (v == "single")
                    o.layout = Layout::kSingleSystem;
                else
                    return usage_error("bad value for --layout: '" + v + "' (two or single)");
            } else if (a == "--png") {
                if (!value(&v))
                    return usage_error("--png needs a file name");
                png_path = v;
            } else {
                return usage_error("unknown option '" + a + "'");
            }
        } else if (file) {
            return usage_error("one file at a time");
        } else {
            file = a;
        }
    }
    if (!file)
        return usage_error("no input file");
    std::optional<FileKind> kind = kind_from_name(*file);
    if (!kind)
        return usage_error("cannot tell the kind of " + *file + ": name a .con or .dat file");
    if (png_path && *kind != FileKind::kPattern)
        return usage_error("--png draws pattern files (.dat) only");

    auto image = tarvo::read_file(*file);
    if (!image) {
        std::fprintf(stderr, "kolvar-inspect: cannot read %s\n", file->c_str());
        return 1;
    }
    std::string companion_path =
        *kind == FileKind::kControl ? tarvo::pattern_path(*file) : tarvo::control_path(*file);
    auto companion = tarvo::read_file(companion_path);
    const tarvo::Bytes *other = companion ? &*companion : nullptr;

    std::string error, note;
    if (png_path) {
        auto pattern = read_pattern_image(*image, other, o.layout, &error, &note);
        if (!note.empty())
            std::fprintf(stderr, "kolvar-inspect: %s: %s\n", file->c_str(), note.c_str());
        if (!pattern) {
            std::fprintf(stderr, "kolvar-inspect: %s: %s\n", file->c_str(), error.c_str());
            return 1;
        }
        Picture pic(*pattern, picture);
        if (!write_png(*png_path, pic.image(), &error)) {
            std::fprintf(stderr, "kolvar-inspect: %s: %s\n", file->c_str(), error.c_str());
            return 1;
        }
        std::printf("%s: %d x %d pixels, %s layout -> %s (%d x %d)\n", file->c_str(),
                    pattern->width, pattern->height, layout_name(pattern->layout),
                    png_path->c_str(), pic.image().width, pic.image().height);
        return 0;
    }
    InspectResult r = inspect(*kind, *image, other, o, *file);
    if (!r.note.empty())
        std::fprintf(stderr, "kolvar-inspect: %s: %s\n", file->c_str(), r.note.c_str());
    if (!r.ok) {
        std::fprintf(stderr, "kolvar-inspect: %s: %s\n", file->c_str(), r.error.c_str());
        return 1;
    }
    std::fputs(r.text.c_str(), stdout);
    return 0;
}
