// Loading a Tarvo source and the one forward pass that finds its blocks: the main row run,
// the modules, the parameter block and the carrier records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"
#include "records/source_blocks.h"
#include "source/source_tables.h"

namespace tarvo {

// The largest source read: a program of the longest rows at the greatest row count the control
// file can number is a few MiB, so this leaves a wide margin and keeps a conversion's memory
// (about three times the source and its outputs) bounded.
inline constexpr uint64_t kMaxSourceSize = 64u << 20;

// Reads the whole source from c.source_path into c.source_image and prints "file size: %d\n".
// kSourceUnreadable, with the error line, when it is not a regular file, too large, cannot be
// opened or read, or changes while it is read.
StageStatus load_source(Conversion &c);

// Where the block scanner found a block and how far it read it, for the tools that lay a
// source open; the conversion itself asks for none.
struct FoundBlock {
    BlockKind kind = BlockKind::kMainRun;
    size_t signature_at = 0;  // where its signature starts
    size_t first = 0;         // its first row, record or parameter entry
    size_t count = 0;         // the rows, records or entries read whole
    int32_t unit = 0;         // their length in bytes
    size_t end = 0;           // the byte after it (and after its trailer), at most the size
    bool cut = false;         // it runs off the end of the source
    bool refused = false;     // a carrier block of another record size: the scanner stops there
    int32_t module = 0;       // the number of a module that was taken (1 to 31), else 0
};

// The block scanner. Fills `tables`, printing a line for a module header, module row or
// carrier record cut off by the end of the source and for each module beyond the 31st (passed
// over). Returns false only for a source it refuses (carrier blocks of different record sizes),
// with a line that says so.
// The error line of a failure that follows from a source cut short: the source's name and the
// place.
DiagLine cut_short_line(const std::string &name, const SourceCut &cut);

// With `found`, each block read is appended to it in the order of the source.
bool scan_blocks(Conversion &c, ByteSlice source, SourceTables &tables,
                 std::vector<FoundBlock> *found = nullptr);

}  // namespace tarvo
