/* The termination signals of the operating system (interrupt and terminate) as a flag. */
#ifndef PLATSYS_SIGNALS_H
#define PLATSYS_SIGNALS_H
#ifdef __cplusplus
extern "C" {
#endif
/* From now on an interrupt or terminate signal only raises a flag, read with
   platsys_quitrequested. */
void platsys_catchquitsignals(void);
/* Non-zero once such a signal arrived. */
int platsys_quitrequested(void);
#ifdef __cplusplus
}
#endif
#endif
