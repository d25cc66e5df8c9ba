#include "files/publish.h"

#include "files/file_io.h"

namespace tarvo {

namespace {

bool fail(DiagLine &reason, Diag what, const std::string &name, const std::string &why) {
    reason = DiagLine{what, {name, why}};
    return false;
}

constexpr char kRecordHeader[] = "kolvar publish record\n";
constexpr size_t kTokenDigits = 16;

std::string record_prefix(const PublishNames &n) {
    return std::string(kRecordHeader) + "control " + name_of(n.con) + "\npattern " +
           name_of(n.dat) + "\ntemporaries ";
}

bool is_token(const std::string &s) {
    if (s.size() != kTokenDigits)
        return false;
    for (char ch : s)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')))
            return false;
    return true;
}

// Puts the kept old pattern file back under its name and removes the kept name. When the kept
// file is still the one at the name (it was kept by a second name), the rename changes nothing
// and only the second name goes. False, with the kept name left, when the rename fails.
bool restore_kept(const std::string &kept, const std::string &dat, std::string &why) {
    if (!rename_over(kept, dat, why))
        return false;
    remove_file(kept);
    return true;
}

// A publish writes its record, then the pattern file's temporary whole, then the control file's,
// then keeps the old pattern file under a second name, replaces the pattern file, replaces the
// control file, removes the kept name and last the record. A publish whose control file cannot
// be replaced first renames the control temporary to the pattern temporary's name as a mark,
// puts the kept file back and then removes the mark. So, for what a killed publish left, read
// from the names its record gives:
// - a pattern temporary: the pattern file was not replaced for good; the old pair stands once
//   the kept file (if any) is back under its name;
// - no pattern temporary and a control temporary: killed between the two renames, the new
//   pattern file is in place and the control temporary is whole: renaming it finishes the new
//   pair (if that rename fails, the kept file goes back and the old pair stands);
// - only a kept file: both renames were done; the new pair stands and the kept name goes.
// Each step leaves a state this rule reads the same way, should this be killed too: the kept
// file goes back before any temporary goes, the control temporary goes before the pattern
// temporary, and the record goes last. False, with `why`, when the kept file cannot go back:
// then it and the record stay, for a later conversion to try again.
bool settle_recorded(const PublishNames &n, std::string &why) {
    bool restore = name_taken(n.dat_temporary);
    if (!restore && name_taken(n.con_temporary) && !rename_over(n.con_temporary, n.con, why))
        restore = true;
    if (name_taken(n.kept)) {
        if (!restore)
            remove_file(n.kept);
        else if (!restore_kept(n.kept, n.dat, why))
            return false;
    }
    remove_file(n.con_temporary);
    remove_file(n.dat_temporary);
    return true;
}

// Settles what the record that `record` holds locked says; false with the reason when the
// record is not one of this pair's or what it names cannot be settled. The record stays then.
bool settle_taken(const std::string &working_path, PublishRecord &record, DiagLine &reason) {
    if (record.contents().empty())
        return true;  // made by a publish killed before it wrote anything: nothing was made
    const std::optional<PublishNames> names = read_publish_record(working_path, record.contents());
    if (!names) {
        reason = DiagLine{Diag::kNotAPublishRecord, {record.path()}};
        return false;
    }
    std::string why;
    if (!settle_recorded(*names, why))
        return fail(reason, Diag::kCannotReplace, names->dat, why);
    return true;
}

// The control file could not replace its old one: the new pattern file is taken back, so that
// the old pair stands again. The control temporary first takes the pattern temporary's name, as
// a mark: a conversion killed while this runs leaves a pattern temporary, and the next one then
// puts the kept file back. True when the old pair stands and nothing is left; false when the
// mark and the kept file stay for the next conversion of the source to try again.
bool take_back_pattern(TemporaryFile &con_tmp, const PublishNames &n, bool was_kept) {
    std::string why;
    const bool marked = rename_over(con_tmp.path(), n.dat_temporary, why);
    if (marked)
        con_tmp.leave();  // its file has the mark's name now
    bool back = true;
    if (was_kept)
        back = restore_kept(n.kept, n.dat, why);
    else
        remove_file(n.dat);  // there was no pattern file before
    if (!back) {
        // Without the mark the lone control temporary stays instead: the next conversion
        // finishes the new pair with it, or puts the kept file back.
        con_tmp.leave();
        return false;
    }
    if (marked)
        remove_file(n.dat_temporary);
    con_tmp.discard();
    return true;
}

DiagLine lock_failure(const std::string &con, PublishRecord::Take taken, const std::string &why) {
    if (taken == PublishRecord::Take::kHeld)
        return DiagLine{Diag::kOutputsHeld, {folder_of(con)}};
    return DiagLine{Diag::kCannotLockOutputs, {folder_of(con), why}};
}

}  // namespace

PublishNames publish_names(const std::string &working_path, const std::string &token,
                           bool short_form) {
    PublishNames n;
    n.con = control_path(working_path);
    n.dat = pattern_path(working_path);
    n.token = token;
    n.short_form = short_form;
    if (!short_form) {
        n.con_temporary = n.con + ".tmp-" + token;
        n.dat_temporary = n.dat + ".tmp-" + token;
        n.kept = n.dat + ".old-" + token;
    } else {
        const std::string folder = n.con.substr(0, n.con.size() - name_of(n.con).size());
        n.con_temporary = folder + ".kolvar-" + token + ".con.tmp";
        n.dat_temporary = folder + ".kolvar-" + token + ".dat.tmp";
        n.kept = folder + ".kolvar-" + token + ".dat.old";
    }
    return n;
}

Bytes publish_record_text(const PublishNames &n) {
    const std::string text =
        record_prefix(n) + (n.short_form ? "short " : "long ") + n.token + "\n";
    return Bytes(text.begin(), text.end());
}

std::optional<PublishNames> read_publish_record(const std::string &working_path,
                                                std::span<const uint8_t> record) {
    const std::string text(record.begin(), record.end());
    const std::string prefix = record_prefix(publish_names(working_path, "", false));
    if (text.compare(0, prefix.size(), prefix) != 0 || text.back() != '\n')
        return std::nullopt;
    const std::string rest = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    for (bool short_form : {false, true}) {
        const std::string form = short_form ? "short " : "long ";
        if (rest.compare(0, form.size(), form) == 0 && is_token(rest.substr(form.size())))
            return publish_names(working_path, rest.substr(form.size()), short_form);
    }
    return std::nullopt;
}

void settle_interrupted_publish(const std::string &working_path) {
    PublishRecord record;
    std::string why;
    if (record.take(control_path(working_path), false, false, why) != PublishRecord::Take::kTaken)
        return;
    DiagLine ignored;
    if (settle_taken(working_path, record, ignored))
        record.remove();
}

bool publish_pair(const std::string &working_path, std::span<const uint8_t> control,
                  std::span<const uint8_t> pattern, bool flush_to_disk, DiagLine &reason,
                  std::vector<DiagLine> &warnings) {
    const std::string con = control_path(working_path);
    const std::string dat = pattern_path(working_path);
    std::string why, refused;
    // The record is declared first so that it outlives the temporaries: what they leave is
    // settled while the lock is still held.
    PublishRecord record;
    TemporaryFile dat_tmp, con_tmp;
    // Both files are written and flushed before the lock is taken, without names (or under names
    // the system removes should the process end), so that a publish of the same pair waits only
    // for the renames and a kill leaves nothing to find.
    // Where that cannot be done, they are written under the lock below and fail there.
    if (dat_tmp.prepare(dat, pattern, flush_to_disk))
        con_tmp.prepare(con, control, flush_to_disk);
    const PublishRecord::Take taken = record.take(con, true, true, why);
    if (taken != PublishRecord::Take::kTaken) {
        reason = lock_failure(con, taken, why);
        return false;
    }
    // Under the lock no other conversion publishes this pair: what a record names is stale.
    if (!settle_taken(working_path, record, reason))
        return false;  // the record stays: it is not ours, or still needed
    if (!outputs_replaceable({&dat, &con}, why, refused)) {
        record.remove();
        return fail(reason, Diag::kCannotReplace, refused, why);
    }

    // The record names every file before it is made, so that a kill leaves nothing the next
    // conversion cannot find; where the long names are too long, the short ones are used.
    const std::string token = unguessable_token();
    bool short_form = name_of(dat).size() + 5 + kTokenDigits > kNameMax;
    PublishNames n;
    for (;;) {
        n = publish_names(working_path, token, short_form);
        if (!record.rewrite(publish_record_text(n), flush_to_disk, why)) {
            fail(reason, Diag::kCannotWrite, record.path(), why);
            record.remove();
            return false;
        }
        bool too_long = false;
        if (dat_tmp.create(dat, n.dat_temporary, too_long, why))
            break;
        if (!too_long || short_form) {
            record.remove();
            return fail(reason, Diag::kCannotCreate, dat, why);
        }
        short_form = true;
    }
    // Both files are whole on the disk before either name is replaced.
    auto give_up = [&](Diag what, const std::string &name) {
        dat_tmp.discard();
        con_tmp.discard();
        record.remove();
        return fail(reason, what, name, why);
    };
    bool too_long = false;
    if (!dat_tmp.write(pattern, flush_to_disk, why))
        return give_up(Diag::kCannotWrite, dat);
    if (!con_tmp.create(con, n.con_temporary, too_long, why))
        return give_up(Diag::kCannotCreate, con);
    if (!con_tmp.write(control, flush_to_disk, why))
        return give_up(Diag::kCannotWrite, con);

    const HeldOutput old_dat(dat), old_con(con);
    // The old pattern file keeps a second name until the control file is replaced too, so that
    // a control file that cannot be replaced leaves the old pair, not a new pattern file beside
    // the old control file. Where the file system has no hard links the old file is moved
    // aside instead, and until the new one takes its place there is no pattern file.
    bool was_kept = false, linked = false;
    if (keep_link(dat, n.kept, was_kept, why)) {
        linked = was_kept;
    } else {
        if (!rename_over(dat, n.kept, why))
            return give_up(Diag::kCannotReplace, dat);
        was_kept = true;
    }
    // The pattern file goes first: the control file is the one that names pattern lines, so a
    // new control file always stands beside its own pattern file.
    if (!dat_tmp.replace_output(why)) {
        std::string back;
        // A second name of the old file, which is still at its name, only has to go.
        if (was_kept && !(linked ? remove_file(n.kept, &back) : restore_kept(n.kept, dat, back))) {
            // The kept file may be the only old pattern file: the pattern temporary stays as
            // the mark that it goes back, and the record, for a later conversion to settle.
            con_tmp.discard();
            dat_tmp.leave();
            record.release();
            return fail(reason, Diag::kCannotReplace, dat, why);
        }
        return give_up(Diag::kCannotReplace, dat);
    }
    if (!con_tmp.replace_output(why)) {
        const std::string cause = why;
        if (take_back_pattern(con_tmp, n, was_kept))
            record.remove();
        else
            record.release();
        return fail(reason, Diag::kCannotReplace, con, cause);
    }
    if (was_kept && !remove_file(n.kept, &why)) {
        // The new pair stands; the record stays, so that the next conversion removes the name.
        warnings.push_back(DiagLine{Diag::kCannotRemoveKept, {n.kept, why}});
        record.release();
    } else {
        record.remove();
    }
    if (flush_to_disk && !sync_folder_of(con, why))
        warnings.push_back(DiagLine{Diag::kCannotFlushFolder, {folder_of(con), why}});
    return true;
}

StageStatus publish_outputs(Conversion &c) {
    DiagLine reason;
    std::vector<DiagLine> warnings;
    if (c.options.warnings_fail && c.warnings > 0) {
        if (c.warnings == 1)
            say<Diag::kOneWarningFails>(c);
        else
            say<Diag::kWarningsFail>(c, c.warnings);
        return StageStatus::kWarningsFail;
    }
    if (!publish_pair(c.working_path, c.control_image, c.pattern_image, c.options.flush_to_disk,
                      reason, warnings)) {
        say_line(c, reason);
        return StageStatus::kPublishFailed;
    }
    for (const DiagLine &w : warnings)
        say_line(c, w);
    return StageStatus::kOk;
}

}  // namespace tarvo
