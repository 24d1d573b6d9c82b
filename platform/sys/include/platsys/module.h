/* Loadable modules of the operating system: opened by absolute name, entries found by name. */
#ifndef PLATSYS_MODULE_H
#define PLATSYS_MODULE_H
#ifdef __cplusplus
extern "C" {
#endif
/* Opens the module at the absolute native (UTF-8) name, its symbols resolved at once and kept
   to itself. Null on failure, with the system's reason in the buffer (at most size bytes). */
void *platsys_module_open(const char *path, char *reason, unsigned size);
/* The address of the entry of that name, or null. */
void *platsys_module_entry(void *module, const char *name);
void platsys_module_close(void *module);
#ifdef __cplusplus
}
#endif
#endif
