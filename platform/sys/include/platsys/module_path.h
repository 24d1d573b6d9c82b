/* The file a loaded module came from. */
#ifndef PLATSYS_MODULE_PATH_H
#define PLATSYS_MODULE_PATH_H
#ifdef __cplusplus
extern "C" {
#endif
/* The absolute name of the file of the module holding the address, in buf (at most size
   bytes): 0, or -1 when it is not known or does not fit. */
int platsys_module_pathof(const void *address, char *buf, unsigned size);
#ifdef __cplusplus
}
#endif
#endif
