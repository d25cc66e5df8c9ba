/*
 * Reads a source into the conversion and makes one forward pass over its bytes to collect its
 * blocks. load_source turns the outcome of the read into a status and a printed line. scan_blocks
 * looks for a signature at the current position and passes the body behind it to the reader for
 * that block. The reader fills the shared SourceTables and the FoundBlock, then returns how many
 * bytes it used, which is how far the scan moves on. A block that runs off the end is noted in
 * cut_short, from which cut_short_line can build an error line.
 */
#include "source/block_scanner.h"

#include <algorithm>

#include "files/file_io.h"
#include "records/source_row.h"

namespace tarvo {

StageStatus load_source(Conversion &c) {
    // Points into c.source_path, so the path must stay unchanged until the last message here has
    // been printed.
    const char *src = c.source_path.c_str();
    SourceRead r = read_source(c.source_path, kMaxSourceSize);
    switch (r.status) {
        case SourceReadStatus::kOk:
            break;
        case SourceReadStatus::kCannotOpen:
            say<Diag::kCannotOpen>(c, src, r.reason);
            return StageStatus::kSourceUnreadable;
        case SourceReadStatus::kNotRegular:
            say<Diag::kNotRegularFile>(c, src);
            return StageStatus::kSourceUnreadable;
        case SourceReadStatus::kTooLarge:
            say<Diag::kSourceTooLarge>(c, src, static_cast<uint64_t>(r.size),
                                       static_cast<uint64_t>(kMaxSourceSize));
            return StageStatus::kSourceUnreadable;
        case SourceReadStatus::kCannotRead:
            say<Diag::kCannotRead>(c, src, r.reason);
            return StageStatus::kSourceUnreadable;
        case SourceReadStatus::kChanged:
            say<Diag::kChangedWhileRead>(c, src);
            return StageStatus::kSourceUnreadable;
    }
    // Reached only after a complete read; every failure above returns with c.source_image as it
    // was.
    c.source_image = std::move(r.data);
    say<Diag::kFileSize>(c, static_cast<int>(c.source_image.size()));
    return StageStatus::kOk;
}

namespace {

// Rows of one run from `first`: they all have the first row's length and follow each other
// while the next position holds the row marker and the whole row lies inside the buffer.
// Returns the number of rows (0 when the first row itself is cut off by the end).
size_t count_run_rows(ByteSlice src, size_t first, size_t row_len) {
    size_t rows = 0;
    size_t p = first;
    while (src.has(p, row_len) && src.at_or_zero(p) == kRowMarker) {
        ++rows;
        p += row_len;
    }
    return rows;
}

// Says nothing about a cut itself: the cut reaches the caller through f.cut, and from there
// cut_short. The returned length covers the bytes ahead of the first row, the rows and the
// trailer: 16 bytes, ten 44-byte rows and the trailer give 16 + 440 + 4 = 460.
size_t read_main_run(SourceTables &t, ByteSlice src, size_t body, FoundBlock &f) {
    f.kind = BlockKind::kMainRun;
    size_t first = body;
    while (first < src.size() && src.at_or_zero(first) != kRowMarker)
        ++first;
    // Holds for both early returns below, where no whole row was found; it is worked out anew once
    // the rows are counted.
    f.cut = true;
    if (first >= src.size())
        return src.size() - body;
    size_t row_len = static_cast<size_t>(row_length_of(src.data() + first, src.size() - first));
    size_t rows = count_run_rows(src, first, row_len);
    f.first = first;
    f.unit = static_cast<int32_t>(row_len);
    f.count = rows;
    if (rows == 0)
        return src.size() - body;
    // A row that opens where the run ends but does not end before the end of the source.
    f.cut =
        src.at_or_zero(first + rows * row_len) == kRowMarker && first + rows * row_len < src.size();
    t.has_main_run = true;
    // Fits in 32 bits because load_source limits the source to 64 MiB. A later main run with whole
    // rows replaces this offset.
    t.main_run_offset = static_cast<int32_t>(first);
    return first + rows * row_len - body + kBlockTrailerSize;
}

size_t read_module(Conversion &c, SourceTables &t, ByteSlice src, size_t body, FoundBlock &f) {
    f.kind = BlockKind::kModule;
    size_t first = body;
    // Looks only at whole header units from the body's start, so a byte 81 elsewhere in the header
    // is not taken for a row.
    while (first < src.size() && src.at_or_zero(first) != kRowMarker)
        first += kModuleHeaderUnit;
    if (first >= src.size()) {
        f.cut = true;
        say<Diag::kModuleHeaderCutOff>(c);
        return src.size() - body;
    }
    int row_len = row_length_of(src.data() + first, src.size() - first);
    size_t rows = count_run_rows(src, first, static_cast<size_t>(row_len));
    f.first = first;
    f.unit = row_len;
    f.count = rows;
    if (rows == 0) {
        f.cut = true;
        say<Diag::kModuleRowCutOff>(c);
        return src.size() - body;
    }
    size_t end = first + rows * static_cast<size_t>(row_len);
    // With 44-byte rows from 100 in a source of 250 bytes, the rows at 100, 144 and 188 are whole
    // and end is 232. A row marker at 232 opens a row that would need bytes up to 276, so the
    // block counts as cut while its three rows are kept.
    f.cut = src.at_or_zero(end) == kRowMarker && end < src.size();
    t.row_length = row_len;
    if (t.module_count >= kMaxModules) {
        say<Diag::kModulePassedOver>(c, t.module_count + 1, kMaxModules);
        // Counted though not stored, so the next message gives the next number and module_count
        // can pass 31. It must not be used as an index into modules without a check.
        ++t.module_count;
        return end - body + kBlockTrailerSize;
    }
    ModuleEntry &m = t.modules[static_cast<size_t>(t.module_count + 1)];
    m.row_count = static_cast<int32_t>(rows);
    // The rows are copied, so the entry does not depend on the source buffer afterwards.
    m.rows.assign(src.data() + first, src.data() + end);
    m.offset = static_cast<uint32_t>(first);
    m.has_rows = true;
    ++t.module_count;
    f.module = t.module_count;
    return end - body + kBlockTrailerSize;
}

size_t read_row_run(Conversion &c, SourceTables &t, ByteSlice src, size_t body, FoundBlock &f) {
    // The signature was the last thing in the source, so there is no opening byte to tell the two
    // kinds apart; it is recorded as a cut main run.
    if (!src.has(body, 1)) {
        f.kind = BlockKind::kMainRun;
        f.cut = true;
        return 0;
    }
    return src.at_or_zero(body) == kMainRunOpening ? read_main_run(t, src, body, f)
                                                   : read_module(c, t, src, body, f);
}

size_t read_parameters(Conversion &c, SourceTables &t, ByteSlice src, size_t body, FoundBlock &f) {
    f.kind = BlockKind::kParameters;
    f.first = body;
    f.unit = static_cast<int32_t>(kParameterEntrySize);
    const uint8_t *p = src.get(body, kParameterBodySize);
    if (!p) {
        // Cut off by the end of the source: not taken.
        f.cut = true;
        say<Diag::kParameterBlockCutOff>(c);
        return kParameterBodySize;
    }
    f.count = kParameterEntries;
    // For entry 3, at bytes 4 and 5, the pair 83 25 (hex) gives 100 * 83 + 25 - 100 * 83 = 25.
    for (int i = 1; i <= kParameterEntries; ++i)
        t.parameters[static_cast<size_t>(i)] =
            decode_parameter(i, p[parameter_entry(i)], p[parameter_entry(i) + 1]);
    return kParameterBodySize;
}

// Returns the bytes consumed, or nothing for a block whose record size differs from that of
// an earlier carrier block.
std::optional<size_t> read_carriers(Conversion &c, SourceTables &t, ByteSlice src, size_t body,
                                    FoundBlock &f) {
    f.kind = BlockKind::kCarriers;
    f.first = body;
    // The size is judged from the block's first record alone. In a block of 66-byte records this
    // byte already lies behind that record.
    int32_t size = src.at_or_zero(body + carrier_rec::kLongRecordMarkerOffset) ==
                           carrier_rec::kLongRecordMarker
                       ? static_cast<int32_t>(carrier_rec::kLongRecord)
                       : static_cast<int32_t>(carrier_rec::kShortRecord);
    size_t p = body;
    size_t rec = static_cast<size_t>(size);
    // A carrier block always opens with a record; the sequence then goes on while the next
    // record position does not hold 00. Records of another size than those already in the
    // table cannot join it: the table has one size.
    if (t.record_count > 0 && size != t.record_size) {
        t.mixed_record_sizes = true;
        return std::nullopt;
    }
    t.record_size = size;
    f.unit = size;
    do {
        if (!src.has(p, rec)) {
            f.cut = true;
            say<Diag::kCarrierRecordCutOff>(c);
            return src.size() - body;
        }
        // Records of successive blocks are appended to one table and numbered on through it. Whole
        // records read before a cut stay in it.
        t.carrier_records.insert(t.carrier_records.end(), src.data() + p, src.data() + p + rec);
        ++t.record_count;
        ++f.count;
        p += rec;
    } while (src.has(p, 1) && src.at_or_zero(p) != kCarrierRecordsEnd);
    return p - body + kBlockTrailerSize;
}

}  // namespace

DiagLine cut_short_line(const std::string &name, const SourceCut &cut) {
    // A new BlockKind needs its own case, or its cut would be reported as one in the main run.
    Diag id = Diag::kCutInMainRun;
    switch (cut.block) {
        case BlockKind::kMainRun:
            id = Diag::kCutInMainRun;
            break;
        case BlockKind::kModule:
            id = Diag::kCutInModule;
            break;
        case BlockKind::kParameters:
            id = Diag::kCutInParameters;
            break;
        case BlockKind::kCarriers:
            id = Diag::kCutInCarriers;
            break;
    }
    return DiagLine{id, {name, std::to_string(cut.at)}};
}

bool scan_blocks(Conversion &c, ByteSlice src, SourceTables &t, std::vector<FoundBlock> *found) {
    size_t pos = 0;
    while (pos < src.size()) {
        if (src.at_or_zero(pos) != kBlockSignatureStart) {
            ++pos;
            continue;
        }
        FoundBlock f;
        f.signature_at = pos;
        // Switches before the block is read and for the rest of the scan: later F0 signatures
        // match nothing and are stepped over.
        if (src.matches(pos, kRowRunSigA0))
            t.variant = RowRunVariant::kA0Only;
        // Both signatures are arrays of seven bytes, so the reference keeps the array type and
        // sizeof below gives the signature's length. With different lengths both would decay to
        // pointers.
        const auto &accepted = t.variant == RowRunVariant::kA0Only ? kRowRunSigA0 : kRowRunSigF0;
        if (src.matches(pos, accepted)) {
            pos += sizeof accepted;
            pos += read_row_run(c, t, src, pos, f);
        } else if (src.matches(pos, kParameterSig)) {
            pos += sizeof kParameterSig;
            pos += read_parameters(c, t, src, pos, f);
        } else if (src.matches(pos, kCarrierSig)) {
            pos += sizeof kCarrierSig;
            auto used = read_carriers(c, t, src, pos, f);
            if (!used) {
                say<Diag::kCarrierBlockSizesDiffer>(c);
                if (found) {
                    f.refused = true;
                    // No body byte was used, so the block ends right behind its signature.
                    f.end = pos;
                    found->push_back(f);
                }
                return false;
            }
            pos += *used;
        } else {
            // Moves one byte only, since a real signature may start at the very next byte, as in
            // 80 80 00 02.
            ++pos;
            continue;
        }
        // A later cut block replaces an earlier one here.
        if (f.cut)
            t.cut_short = SourceCut{f.kind, src.size()};
        if (found) {
            // A reader may count a trailer or a parameter body that reaches past the source, so
            // pos can exceed its size.
            f.end = std::min(pos, src.size());
            found->push_back(f);
        }
    }
    return true;
}

}  // namespace tarvo
