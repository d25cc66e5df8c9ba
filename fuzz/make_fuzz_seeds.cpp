// Writes seed inputs for the fuzz targets: make_fuzz_seeds CONVERT_DIR PASSES_DIR
// A convert seed is a generated source followed by one option byte, for every option
// combination; a passes seed holds the control and pattern files that stage one made of it.
#include <cstdio>
#include <string>
#include <vector>

#include "chain/driver.h"
#include "files/file_io.h"
#include "support/fuzz_inputs.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

using namespace tarvo::testing;

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: make_fuzz_seeds CONVERT_DIR PASSES_DIR\n", stderr);
        return 2;
    }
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
            write_bytes(std::string(argv[1]) + "/seed-" + std::to_string(n++), seed);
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
            write_bytes(std::string(argv[2]) + "/seed-" + std::to_string(n++),
                        tarvo::Bytes(in.begin(), in.end()));
        }
    return 0;
}
