#include "driver/publish.h"

#include "driver/file_io.h"

namespace tarvo {

namespace {

bool fail(std::string &reason, const char *what, const std::string &name, const std::string &why) {
    reason = std::string("cannot ") + what + " " + name + ": " + why;
    return false;
}

// The pattern file's temporary is written whole before the control file's is created, and it
// replaces the pattern file first; every publish starts from a folder without temporaries of
// its pair. So a lone control temporary is a whole control file whose pattern file is already in
// place: renaming it finishes that pair. Any other temporaries belong to a conversion killed
// before either rename, when the old pair was still whole: they go.
void settle_locked(const std::string &con, const std::string &dat) {
    const std::string folder = folder_of(con) + "/";
    std::vector<std::string> con_tmps = temporaries_of(con);
    const std::vector<std::string> dat_tmps = temporaries_of(dat);
    std::string why;
    if (con_tmps.size() == 1 && dat_tmps.empty() && rename_over(folder + con_tmps[0], con, why))
        con_tmps.clear();
    for (const std::string &t : con_tmps)
        remove_file(folder + t);
    for (const std::string &t : dat_tmps)
        remove_file(folder + t);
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
                  std::span<const uint8_t> pattern, bool flush_to_disk, std::string &reason,
                  std::string &warning) {
    const std::string con = control_path(working_path);
    const std::string dat = pattern_path(working_path);
    std::string why;
    OutputLock lock;
    if (!lock.acquire(con, why))
        return fail(reason, "lock", folder_of(con), why);
    // Under the lock no other conversion writes temporaries here: what is left is stale.
    settle_locked(con, dat);
    for (const std::string *name : {&dat, &con})
        if (!output_name_replaceable(*name, why))
            return fail(reason, "replace", *name, why);

    // Both files are whole on the disk before either name is replaced.
    TemporaryFile dat_tmp, con_tmp;
    if (!dat_tmp.create(dat, why))
        return fail(reason, "create", dat, why);
    if (!dat_tmp.write(pattern, flush_to_disk, why))
        return fail(reason, "write", dat, why);
    if (!con_tmp.create(con, why))
        return fail(reason, "create", con, why);
    if (!con_tmp.write(control, flush_to_disk, why))
        return fail(reason, "write", con, why);

    const HeldOutput old_dat(dat), old_con(con);
    // The pattern file goes first: the control file is the one that names pattern lines, so a
    // new control file always stands beside its own pattern file.
    if (!dat_tmp.replace_output(why))
        return fail(reason, "replace", dat, why);
    if (!con_tmp.replace_output(why))
        return fail(reason, "replace", con, why);
    if (flush_to_disk && !sync_folder_of(con, why))
        warning = "cannot flush the folder " + folder_of(con) + ": " + why;
    return true;
}

int publish_outputs(Conversion &c) {
    std::string reason, warning;
    if (!publish_pair(c.working_path, c.control_image, c.pattern_image, c.flush_to_disk, reason,
                      warning)) {
        say_error(c, "%s\n", reason.c_str());
        return 0;
    }
    if (!warning.empty())
        say_warning(c, "%s\n", warning.c_str());
    return 1;
}

}  // namespace tarvo
