/* The exported C API of the Kel runtime, for the runtime's own code and for externals. */
#ifndef KEL_H
#define KEL_H
#include "kel_types.h"
#include "kel_symbol.h"
#include "kel_critical.h"
#include "kel_pool.h"
#include "kel_console.h"
#include "kel_class.h"
#include "kel_dispatch.h"
#include "kel_hashtab.h"
#include "kel_linklist.h"
#include "kel_obex.h"
#include "kel_registry.h"
#include "kel_kernel.h"
#include "kel_atom.h"
#include "kel_objectmaker.h"
#include "kel_undo.h"
#include "kel_binbuf.h"
#include "kel_alert.h"
#include "kel_inout.h"
#include "kel_connection.h"
#endif
