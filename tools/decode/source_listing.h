// A source program (.000) laid open: the blocks the conversion finds in it, with their byte
// offsets, and one line per source row in the notation of the control table. The blocks are
// found by the library's own block scanner and pattern range pass, so that the listing reads
// the source exactly as a conversion does; a damaged source is shown as far as it reads, with
// the place where reading stopped.
#pragma once

#include <optional>
#include <string>

#include "base/bytes.h"

namespace kolvar::inspect {

// Whether the name ends in ".000".
bool is_source_name(const std::string &path);
// Whether the bytes hold a row-run block signature, the mark of a knitting program.
bool looks_like_source(const tarvo::Bytes &image);

struct SourceListingOptions {
    bool json = false;
    std::optional<long> row;  // one source row (from 1) in full
};

struct SourceListing {
    bool ok = false;
    std::string text;   // the listing, when ok
    std::string error;  // one line, when not ok (a row that the source does not hold)
};

SourceListing list_source(const tarvo::Bytes &image, const SourceListingOptions &options,
                          const std::string &name);

}  // namespace kolvar::inspect
