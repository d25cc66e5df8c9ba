// Loading a Tarvo source and the one forward pass that finds its blocks: the main row run,
// the modules, the parameter block and the carrier records.
#pragma once

#include <optional>
#include <string>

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

// The block scanner. Fills `tables`, printing a line for a module header, module row or
// carrier record cut off by the end of the source and for each module beyond the 31st (passed
// over). Returns false only for a source it refuses (carrier blocks of different record sizes),
// with a line that says so.
bool scan_blocks(Conversion &c, ByteSlice source, SourceTables &tables);

}  // namespace tarvo
