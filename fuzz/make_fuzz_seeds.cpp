// Writes seed inputs for the fuzz targets: make_fuzz_seeds CORPUS_DIR, one folder per target.
// A convert (and publish) seed is a generated source followed by one option byte, for every
// option combination; a passes seed holds the control and pattern files that stage one made of
// it; an inspect seed is a control or pattern file that a conversion of a shipped example made;
// a source listing seed is a shipped example's source, whole or cut short.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chain/driver.h"
#include "example_programs.h"
#include "files/file_io.h"
#include "support/fuzz_inputs.h"
#include "support/reader_inputs.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

using namespace tarvo::testing;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_fuzz_seeds CORPUS_DIR\n", stderr);
        return 2;
    }
    const std::string corpus = argv[1];
    for (const char *target :
         {"convert", "publish", "passes", "reader_control", "reader_pattern", "reader_source"})
        std::filesystem::create_directories(corpus + "/" + target);
    std::vector<tarvo::Bytes> sources;
    sources.push_back(sample_program().bytes());
    for (int len : {44, 66, 88}) {
        RowBuilder r(len);
        r.needles(1, 0, 1, 0, 1).needles(2, 1, 0, 2, 1).lines(1, 2).carrier_record(1);
        RowBuilder looped(r);
        looped.loop(1, 2).module_call(1);
        SourceBuilder b;
        b.parameters({3, 4})
            .carriers({CarrierRecordBuilder(len == 88 ? 98 : 66).main_pair(1, 2).main_pair(2, 8)})
            .module({r}, 1)
            .main_run({r, r, looped, RowBuilder(r).skip(), r, r})
            .pattern({{0x80, 0x40, 0x20, 0x03}, {0xE3, 0x01, 0x10, 0x00}});
        sources.push_back(b.bytes());
    }
    int n = 0;
    for (const auto &s : sources)
        for (int opts = 0; opts < 16; ++opts) {
            tarvo::Bytes seed = s;
            seed.push_back(static_cast<uint8_t>(opts));
            const std::string name = "/seed-" + std::to_string(n++);
            write_bytes(corpus + "/convert" + name, seed);
            write_bytes(corpus + "/publish" + name, seed);
        }
    // Stage one's files of every source, for every cast-on choice, as passes inputs.
    TempDir dir;
    n = 0;
    for (const auto &s : sources)
        for (int opts = 0; opts < 16; ++opts) {
            std::string src = dir.file("seed.000");
            write_bytes(src, s);
            tarvo::Conversion c;
            c.echo = false;
            c.options.systems = (opts & 2) ? 1 : 2;
            c.options.option_word = tarvo::build_option_word(0, opts & 1, c.options.systems,
                                                             (opts >> 2) & 1, (opts >> 3) & 1);
            c.source_path = c.working_path = src;
            if (!tarvo::stage_one(c))
                continue;
            const tarvo::Bytes *con = &c.control_image, *dat = &c.pattern_image;
            if (con->size() > 0xFFFF)
                continue;
            // The passes target starts from the pass after the cast-on pass (bits 5-7 = 3).
            std::string in = tarvo::testing::make_passes_input(
                static_cast<uint8_t>(opts | 0x60 | ((opts & 1) ? 0x10 : 0)),
                std::string(con->begin(), con->end()), std::string(dat->begin(), dat->end()));
            write_bytes(corpus + "/passes/seed-" + std::to_string(n++),
                        tarvo::Bytes(in.begin(), in.end()));
        }
    // The shipped examples' conversions under every option combination, each file read alone
    // and read with its companion in a forced layout, one row in full and a larger picture.
    std::vector<tarvo::Bytes> examples{sample_program().bytes()};
    for (const auto &d : kolvar::examples::example_descriptions())
        examples.push_back(kolvar::examples::example_program(d).bytes());
    n = 0;
    for (const auto &s : examples)
        for (int opts = 0; opts < 16; ++opts) {
            tarvo::Conversion c;
            c.echo = false;
            const tarvo::ConvertOptions o{opts & 1, (opts & 2) ? 1 : 2, (opts >> 2) & 1,
                                          (opts >> 3) & 1};
            if (tarvo::convert_in_memory(c, s, o) != tarvo::StageStatus::kOk)
                continue;
            const uint8_t layout = (opts & 2) ? 2 : 1;
            const uint8_t companion =
                static_cast<uint8_t>(layout << 2);  // the fixture of its layout
            const std::string name = "/seed-" + std::to_string(n++);
            const std::string inputs[2][2] = {
                {make_reader_input(0, 0, 0, c.control_image),
                 make_reader_input(static_cast<uint8_t>(layout | companion | 0x10), 0x0F, 3,
                                   c.control_image)},
                {make_reader_input(0, 0, 0, c.pattern_image),
                 make_reader_input(static_cast<uint8_t>(layout | companion | 0x10), 0x0F, 3,
                                   c.pattern_image)}};
            for (int kind = 0; kind < 2; ++kind)
                for (int k = 0; k < 2; ++k)
                    write_bytes(corpus + (kind ? "/reader_pattern" : "/reader_control") + name +
                                    "-" + std::to_string(k),
                                tarvo::Bytes(inputs[kind][k].begin(), inputs[kind][k].end()));
        }
    // The shipped examples' sources listed whole, one row in full, and cut short: in the last
    // block, half way and after the first 24 bytes.
    n = 0;
    for (const auto &s : examples)
        for (size_t keep : {s.size(), s.size() - 1, s.size() / 2, size_t{24}})
            for (uint8_t row : {0, 1, 3}) {
                const std::string in =
                    make_source_input(row, tarvo::Bytes(s.begin(), s.begin() + keep));
                write_bytes(corpus + "/reader_source/seed-" + std::to_string(n++),
                            tarvo::Bytes(in.begin(), in.end()));
            }
    return 0;
}
