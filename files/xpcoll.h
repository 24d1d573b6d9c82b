// The collective reader's services to finding files and file operations: look-ups of entries
// by name in the open collectives.
#pragma once

#include "kel/kel_path.h"

extern "C" {
// The first open collective holding a visible entry of that name: 0 and its id and the
// entry's type when the type is wanted (any for a count of 0); -1 when that first entry has
// an unwanted type; 1 when no open collective holds the name.
short xpcoll_lookupname(const char *name, const t_fourcc *types, short numtypes, short *path, t_fourcc *type);
// The type of the entry of that name in collective path; -1 when none (or of an unwanted type).
short xpcoll_entrytype(short path, const char *name, const t_fourcc *types, short numtypes, t_fourcc *type);
// Opens the entry of that name in collective path as a sysfile; -1 when none.
short xpcoll_openentry(const char *name, short path, t_sysfile **f);
}
