/* libtarvo: converts a Tarvo knitting program (.000) into the control file (.con) and the
 * pattern file (.dat) of the machine controller, beside the source. */
#ifndef TARVO_H
#define TARVO_H

#if defined(_WIN32) && defined(TARVO_BUILDING)
#define TARVO_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define TARVO_EXPORT __declspec(dllimport)
#else
#define TARVO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Converts the source at `path`. Returns nonzero when every stage succeeded, 0 on failure.
 * Both outputs replace the old ones only when the conversion succeeded; a failure leaves them
 * as they were. Diagnostics go to standard output, one line each; a failure prints one line
 * "error: <reason>", a doubt about the source "warning: <condition>".
 *
 * path                the source, a .000 file; the outputs, .con and .dat, are written beside
 *                     it under its name with its extension replaced. NULL fails.
 * elastic_to_machine  nonzero (1, -1, any): the elastic method is left to the machine and the
 *                     conversion makes its own cast-on rows; 0: the default cast-on.
 * systems             the machine's knitting systems: 1 (the single-system layout) or 2. Any
 *                     other value fails with an "error: " line and writes nothing.
 * no_board            nonzero: the machine starts without a cast-on board (this wins over
 *                     elastic_to_machine, and keeps the press line); 0: with one.
 * keep_press_line     nonzero: the cast-on press-line pattern is kept; 0: it is replaced.
 *
 * A conversion waits up to five seconds for another one publishing the same outputs, then
 * fails with "error: cannot lock the outputs in DIR: held by another program". */
TARVO_EXPORT int VcExecConvert(const char *path, int elastic_to_machine, int systems, int no_board,
                               int keep_press_line);

#ifdef __cplusplus
}
#endif

#endif
