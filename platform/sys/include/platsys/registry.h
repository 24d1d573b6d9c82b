/* The registry store: 32-bit values by key and name, kept per key in a small text file
   (one "name=value" a line) under the user's configuration folder, in the maker's folder:
   ${XDG_CONFIG_HOME:-~/.config}/Orrelwick/<key> Preferences/registry.txt. The file is
   replaced whole on every change (a temporary file renamed over it), so a crash never leaves
   it half written. */
#ifndef PLATSYS_REGISTRY_H
#define PLATSYS_REGISTRY_H
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 and the value, or -1 when the key, the name or the value is missing. */
int sysreg_get_dword(const char *key, const char *name, uint32_t *value);
/* 0, or -1 when the name is unusable (empty, or holding '=' or a line break) or the file
   cannot be written. */
int sysreg_set_dword(const char *key, const char *name, uint32_t value);
/* The file of a key (its characters outside letters, digits, space, '.', '_' and '-' become
   '-'); 0, or -1 when it does not fit. */
int sysreg_path(const char *key, char *out, size_t size);

#ifdef __cplusplus
}
#endif
#endif
