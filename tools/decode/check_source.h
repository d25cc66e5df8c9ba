// The pair check with the source beside it: the source is converted again in memory with the
// options that give this pair, and each row of the pair is named by the source row it came
// from; what only the source shows is added (the rows the cast-on replaced, the source's
// pattern lines that no row knits, a damaged source).
#pragma once

#include <string>

#include "base/bytes.h"
#include "base/row_origins.h"
#include "decode/check.h"

namespace kolvar::inspect {

// Adds the source to a report of check_pair() over `con` and `dat`. Without a conversion of
// the source that gives exactly this pair, the report gets a finding that says so and no row
// is named by a source row.
void add_source(CheckReport &r, const tarvo::Bytes &con, const tarvo::Bytes &dat,
                const tarvo::Bytes &source, const std::string &source_name);

// "source row 31, byte 0x4a0", "made by the cast-on", ...: how a finding names its row's origin.
std::string short_origin(const tarvo::RowOrigin &o);

}  // namespace kolvar::inspect
