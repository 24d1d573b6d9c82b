/* The signals of the operating system: interrupt and terminate as a quit request, and the
   signal of a file grown past the size limit. */
#ifndef PLATSYS_SIGNALS_H
#define PLATSYS_SIGNALS_H
#ifdef __cplusplus
extern "C" {
#endif
/* From now on an interrupt or terminate signal raises a flag, read with
   platsys_quitrequested, for the orderly quit. When that quit has not ended the process
   2 seconds after the first signal, or at a second signal, the process ends at once with
   status 0. */
void platsys_catchquitsignals(void);
/* Non-zero once such a signal arrived. */
int platsys_quitrequested(void);
/* A write past the file-size limit then fails with an error instead of ending the process. */
void platsys_ignorefilesizesignal(void);
#ifdef __cplusplus
}
#endif
#endif
