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
 * "error: <reason>", a doubt about the source "warning: <condition>". */
TARVO_EXPORT int VcExecConvert(const char *path, int elastic_to_machine, int systems, int no_board,
                               int keep_press_line);

#ifdef __cplusplus
}
#endif

#endif
