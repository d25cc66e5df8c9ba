#include "files/publish.h"

#include <vector>

#include "files/file_io.h"

namespace tarvo {

namespace {

bool fail(DiagLine &reason, Diag what, const std::string &name, const std::string &why) {
    reason = DiagLine{what, {name, why}};
    return false;
}

// Puts the kept old pattern file back under its name and removes the kept name. When the kept
// file is still the one at the name (it was kept by a second name), the rename changes nothing
// and only the second name goes. False, with the kept name left, when the rename fails.
bool restore_kept(const std::string &kept, const std::string &dat) {
    std::string why;
    if (!rename_over(kept, dat, why))
        return false;
    remove_file(kept);
    return true;
}

// A publish writes the pattern file's temporary whole, then the control file's, then keeps the
// old pattern file under a second name, replaces the pattern file, replaces the control file
// and removes the kept name. A publish whose control file cannot be replaced first renames the
// control temporary to a pattern temporary's name as a mark, puts the kept file back and then
// removes the mark. So, for what a killed conversion left:
// - a pattern temporary: the pattern file was not replaced for good; the old pair stands once
//   the kept file (if any) is back under its name;
// - no pattern temporary and one control temporary: killed between the two renames, the new
//   pattern file is in place and the control temporary is whole: renaming it finishes the new
//   pair (if that rename fails, the kept file goes back and the old pair stands);
// - only a kept file: both renames were done; the new pair stands and the kept name goes.
// Each step leaves a state this rule reads the same way, should this be killed too: the kept
// file goes back before any temporary goes, and the control temporaries go before the pattern
// temporaries.
void settle_locked(const std::string &con, const std::string &dat) {
    const std::string folder = folder_of(con) + "/";
    const std::vector<std::string> con_tmps = temporaries_of(con);
    std::vector<std::string> dat_tmps, kept;
    for (const std::string &t : temporaries_of(dat))
        (is_kept_of(dat, t) ? kept : dat_tmps).push_back(folder + t);
    std::string why;
    bool restore = !dat_tmps.empty();
    if (!restore && con_tmps.size() == 1 && !rename_over(folder + con_tmps[0], con, why))
        restore = true;
    for (const std::string &k : kept) {
        if (!restore) {
            remove_file(k);
        } else if (!restore_kept(k, dat)) {
            // The kept file may be the only old pattern file left: it stays, and so do the
            // temporaries that say it must go back, for the next conversion to try again.
            return;
        }
    }
    for (const std::string &t : con_tmps)
        remove_file(folder + t);
    for (const std::string &t : dat_tmps)
        remove_file(t);
}

// The control file could not replace its old one: the new pattern file is taken back, so that
// the old pair stands again. The control temporary first takes the name the pattern temporary
// had, as a mark: a conversion killed while this runs leaves a pattern temporary, and the next
// one then puts the kept file back. When the kept file cannot be put back, the mark and the
// kept file stay for the next conversion of the source to try again.
void take_back_pattern(TemporaryFile &con_tmp, const std::string &mark, const std::string &kept,
                       bool was_kept, const std::string &dat) {
    std::string why;
    const bool marked = rename_over(con_tmp.path(), mark, why);
    bool back = true;
    if (was_kept)
        back = restore_kept(kept, dat);
    else
        remove_file(dat);  // there was no pattern file before
    con_tmp.discard();
    if (marked && back)
        remove_file(mark);
}

}  // namespace

void settle_interrupted_publish(const std::string &working_path) {
    const std::string con = control_path(working_path);
    std::string why;
    OutputLock lock;
    if (lock.acquire(con, why))
        settle_locked(con, pattern_path(working_path));
}

bool publish_pair(const std::string &working_path, std::span<const uint8_t> control,
                  std::span<const uint8_t> pattern, bool flush_to_disk, DiagLine &reason,
                  std::optional<DiagLine> &warning) {
    const std::string con = control_path(working_path);
    const std::string dat = pattern_path(working_path);
    std::string why;
    OutputLock lock;
    if (!lock.acquire(con, why))
        return fail(reason, Diag::kCannotLock, folder_of(con), why);
    // Under the lock no other conversion writes temporaries here: what is left is stale.
    settle_locked(con, dat);
    for (const std::string *name : {&dat, &con})
        if (!output_name_replaceable(*name, why))
            return fail(reason, Diag::kCannotReplace, *name, why);

    // Both files are whole on the disk before either name is replaced.
    TemporaryFile dat_tmp, con_tmp;
    if (!dat_tmp.create(dat, why))
        return fail(reason, Diag::kCannotCreate, dat, why);
    if (!dat_tmp.write(pattern, flush_to_disk, why))
        return fail(reason, Diag::kCannotWrite, dat, why);
    if (!con_tmp.create(con, why))
        return fail(reason, Diag::kCannotCreate, con, why);
    if (!con_tmp.write(control, flush_to_disk, why))
        return fail(reason, Diag::kCannotWrite, con, why);

    const HeldOutput old_dat(dat), old_con(con);
    // The old pattern file keeps a second name until the control file is replaced too, so that
    // a control file that cannot be replaced leaves the old pair, not a new pattern file beside
    // the old control file. Where the file system has no hard links the old file is moved
    // aside instead, and until the new one takes its place there is no pattern file.
    const std::string dat_tmp_path = dat_tmp.path();
    const std::string kept = kept_path_for(dat_tmp_path);
    bool was_kept = false;
    if (!keep_link(dat, kept, was_kept, why)) {
        if (!rename_over(dat, kept, why))
            return fail(reason, Diag::kCannotReplace, dat, why);
        was_kept = true;
    }
    // The pattern file goes first: the control file is the one that names pattern lines, so a
    // new control file always stands beside its own pattern file.
    if (!dat_tmp.replace_output(why)) {
        if (was_kept)
            restore_kept(kept, dat);
        return fail(reason, Diag::kCannotReplace, dat, why);
    }
    if (!con_tmp.replace_output(why)) {
        take_back_pattern(con_tmp, dat_tmp_path, kept, was_kept, dat);
        return fail(reason, Diag::kCannotReplace, con, why);
    }
    if (was_kept)
        remove_file(kept);
    if (flush_to_disk && !sync_folder_of(con, why))
        warning = DiagLine{Diag::kCannotFlushFolder, {folder_of(con), why}};
    return true;
}

int publish_outputs(Conversion &c) {
    DiagLine reason;
    std::optional<DiagLine> warning;
    if (c.options.warnings_fail && c.warnings > 0) {
        if (c.warnings == 1)
            say<Diag::kOneWarningFails>(c);
        else
            say<Diag::kWarningsFail>(c, c.warnings);
        return 0;
    }
    if (!publish_pair(c.working_path, c.control_image, c.pattern_image, c.options.flush_to_disk,
                      reason, warning)) {
        say_line(c, reason);
        return 0;
    }
    if (warning)
        say_line(c, *warning);
    return 1;
}

}  // namespace tarvo
