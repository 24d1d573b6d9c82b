/* Core records of the object kernel: symbols, atoms, message entries, objects and classes. */
#ifndef KEL_TYPES_H
#define KEL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KEL_BEGIN_C extern "C" {
#define KEL_END_C }
#else
#define KEL_BEGIN_C
#define KEL_END_C
#endif

KEL_BEGIN_C

/* A "long" of the system is always 32 bits, whatever the C compiler's long is. */
typedef int32_t t_atom_long;
typedef float t_atom_float;
typedef int32_t t_max_err;

/* Status codes. */
enum {
  KEL_ERR_NONE = 0,
  KEL_ERR_GENERIC = -1,
  KEL_ERR_INVALID_PTR = -2,
  KEL_ERR_DUPLICATE = -3,
  KEL_ERR_OUT_OF_MEM = -4
};

struct object;
struct _class;

typedef struct symbol {
  char *s_name;          /* the NUL-terminated text; never changes */
  struct object *s_thing;/* the object bound to this name, or null */
} t_symbol;

/* Argument type codes of message entries and atoms. */
typedef enum {
  A_NOTHING = 0,
  A_LONG = 1,
  A_FLOAT = 2,
  A_SYM = 3,
  A_OBJ = 4,
  A_DEFLONG = 5,
  A_DEFFLOAT = 6,
  A_DEFSYM = 7,
  A_GIMME = 8,
  A_CANT = 9,
  A_SEMI = 10,
  A_COMMA = 11,
  A_DOLLAR = 12,
  A_DOLLSYM = 13,
  A_GIMMEBACK = 14
} e_atomtype;

#define atomtype_none A_NOTHING
#define atomtype_long A_LONG
#define atomtype_float A_FLOAT
#define atomtype_symbol A_SYM
#define atomtype_object A_OBJ
#define atomtype_default_long A_DEFLONG
#define atomtype_default_float A_DEFFLOAT
#define atomtype_default_symbol A_DEFSYM
#define atomtype_gimme A_GIMME
#define atomtype_cant A_CANT
#define atomtype_semicolon A_SEMI
#define atomtype_comma A_COMMA
#define atomtype_dollar A_DOLLAR
#define atomtype_dollar_symbol A_DOLLSYM
#define atomtype_gimmeback A_GIMMEBACK

union word {
  t_atom_long w_long;
  t_atom_float w_float;
  t_symbol *w_sym;
  struct object *w_obj;
};

/* An atom: a 16-bit type and an 8-byte value; 16 bytes in memory. */
typedef struct atom {
  int16_t a_type;
  union word a_w;
} t_atom;

/* The generic method: called with the object first. */
typedef void *(*method)(void *, ...);
/* A gimme method's count arrives as a register-wide integer, so a method may declare it
   short, int, t_atom_long or a 64-bit integer alike. */
typedef void *(*method_gimme)(void *x, t_symbol *s, intptr_t argc, t_atom *argv);
typedef void *(*method_gimmeback)(void *x, t_symbol *s, intptr_t argc, t_atom *argv, t_atom *rv);

/* One entry of a class's message table. Entry 0 is the header entry: its selector field
   holds the class record, its first four type bytes the class kind ('obex' or 0), its
   last type byte the no-inlet flag. Objects point at entry 1. */
typedef struct messlist {
  t_symbol *m_sym;
  method m_fun;
  char m_type[8];
} t_messlist;

#define KEL_MAGIC ((int32_t)0x68cebd9b)
#define KEL_CLASSKIND_OBEX 0x6f626578u /* 'obex' */
#define KEL_CLASSKIND_ZEK 0x5a454b21u  /* 'ZEK!' */

struct inlet;
struct outlet;

/* The header every object begins with. Classes with the no-header flag stop after o_magic. */
typedef struct object {
  t_messlist *o_messlist;
  int32_t o_magic;
  struct inlet *o_inlet;
  struct outlet *o_outlet;
} t_object;

/* The header of the kernel's small records (inlets, outlets, clocks, ...). */
typedef struct tinyobject {
  t_messlist *t_messlist;
  int32_t t_magic;
} t_tinyobject;

/* Creator entry: class name, creator and up to six argument types ending with 0. */
typedef struct creatorentry {
  t_symbol *c_sym;
  method c_fun;
  char c_type[8];
} t_creatorentry;

struct hashtab;

#define CLASS_FLAG_BOX 0x1u
#define CLASS_FLAG_NOATTRIBUTES 0x10000u

typedef struct _class {
  t_symbol *c_sym;             /* name */
  method c_freefun;            /* called by freeobject before the memory goes */
  int32_t c_size;              /* bytes per object */
  char c_noheader;             /* objects stop after the magic (no inlet and outlet lists) */
  t_symbol *c_filename;        /* file the class came from, or its name */
  t_creatorentry *c_newmess;   /* creator entry, or null */
  method c_menufun;            /* kept for class_end */
  uint32_t c_flags;            /* CLASS_FLAG_* */
  int32_t c_messcount;         /* entries including header and terminator */
  t_messlist *c_messlist;      /* the message table */
  struct hashtab *c_attributes;/* attribute name -> attribute, made on demand */
  struct hashtab *c_extra;     /* extras, made on demand */
  int32_t c_obexoffset;        /* byte position of the obex pointer; <= 0: none */
} t_class;

/* Critical-section handles: null = the kernel lock while overdrive is on, -1 = always. */
typedef struct kel_critical *t_critical;
#define KEL_CRITICAL_KERNEL ((t_critical)(intptr_t)-1)

KEL_END_C

#endif
