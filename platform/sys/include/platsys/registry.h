/* The runtime's registry values: 32-bit numbers under a key, kept in a small text store in the
   maker's folder of the user's configuration folder ($XDG_CONFIG_HOME/Orrelwick/registry.txt),
   one "root <tab> key <tab> name <tab> value" line each. */
#ifndef PLATSYS_REGISTRY_H
#define PLATSYS_REGISTRY_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { SYSREGISTRY_E_FAIL = -2147467259 }; /* E_FAIL */

/* 0 and the value; SYSREGISTRY_E_FAIL when the store or the value is missing or unreadable. */
int32_t sysregistry_getdword(const char *key, int32_t root, const char *name, uint32_t *value);
/* 0, or SYSREGISTRY_E_FAIL when the store cannot be written. The store is replaced whole
   (a new file renamed over the old), so a failed write never loses the other values. */
int32_t sysregistry_setdword(const char *key, int32_t root, const char *name, uint32_t value);

#ifdef __cplusplus
}
#endif
#endif
