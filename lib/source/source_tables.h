// The tables that the block scanner fills from a source: modules, parameters, carrier records
// and where the main row run starts. One set per run of the control file stage, which owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "records/source_blocks.h"

namespace tarvo {

// The blocks the block scanner reads.
enum class BlockKind : uint8_t { kMainRun, kModule, kParameters, kCarriers };

// A block cut short by the end of the source, at byte `at` (the source's size).
struct SourceCut {
    BlockKind block = BlockKind::kMainRun;
    size_t at = 0;
};

struct ModuleEntry {
    int32_t row_count = 0;
    bool has_rows = false;      // an entry without a row copy is empty whatever its count says
    std::vector<uint8_t> rows;  // row_count rows of the main run's row length
    uint32_t offset = 0;        // where the first of them lies in the source
};

// The row-run blocks the block scanner reads: blocks of both signature variants at the start
// of a conversion, only those of the A0 variant from the first A0 block on.
enum class RowRunVariant : uint8_t { kAny, kA0Only };

struct SourceTables {
    std::array<ModuleEntry, kMaxModules + 1> modules{};  // entries 1 to 31; [0] unused
    int32_t module_count = 0;
    bool has_main_run = false;
    int32_t main_run_offset = 0;
    int32_t row_length = 44;
    std::array<uint16_t, kParameterEntries + 1> parameters{};  // entries 1 to 31; [0] unused
    std::vector<uint8_t> carrier_records;                      // record_count × record_size bytes
    int32_t record_size = 66;
    int32_t record_count = 0;
    bool mixed_record_sizes = false;  // carrier blocks of different record sizes were met
    RowRunVariant variant = RowRunVariant::kAny;
    // The block that the end of the source cuts short, when the scanner met one.
    std::optional<SourceCut> cut_short;

    // Record r (1-based) of the CarrierTable, or nullptr outside 1 to record_count.
    const uint8_t *carrier_record(int r) const {
        if (r < 1 || r > record_count)
            return nullptr;
        return carrier_records.data() +
               static_cast<size_t>(r - 1) * static_cast<size_t>(record_size);
    }
    void release_modules() {
        for (auto &m : modules) {
            m.rows = {};
            m.has_rows = false;
        }
    }
    void release_carriers() {
        carrier_records = {};
        record_count = 0;
    }
};

}  // namespace tarvo
