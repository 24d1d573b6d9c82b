/* Finding a module the process has already loaded, by the name of its file. */
#ifndef PLATSYS_MODULE_LOADED_H
#define PLATSYS_MODULE_LOADED_H
#ifdef __cplusplus
extern "C" {
#endif
/* A module already loaded whose file is named filename (the last element of its path), opened
   again so that it stays loaded until platsys_module_close; its absolute name goes in path (at
   most size bytes) when path is given. Null when no such module is loaded: nothing is searched
   for and nothing new is loaded. */
void *platsys_module_loaded(const char *filename, char *path, unsigned size);
#ifdef __cplusplus
}
#endif
#endif
