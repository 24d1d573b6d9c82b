/* MIDI ports and drivers: the records a MIDI driver external shares with the runtime, the
   messages the runtime sends to a driver, and the calls a driver makes. */
#ifndef KEL_MIDI_H
#define KEL_MIDI_H
#include "kel_types.h"
KEL_BEGIN_C

/* One port. Drivers read it; the runtime owns it. Natural alignment, fixed-width fields. */
typedef struct sysmidi_port {
  t_symbol *p_name;       /* unique within its list (inputs or outputs) */
  t_object *p_driver;     /* the driver that owns the port */
  void *p_driverdata;     /* the driver's own word */
  int16_t p_id;           /* from sysmidi_uniqueid; 0 none */
  int16_t p_abbrev;       /* port letter: 1 = a, 2 = b ...; 0 none */
  int16_t p_offset;       /* first channel of the port minus 1: 0, 16, 32 ... */
  char p_enabled;
  char p_dynamic;         /* made by a createinport or createoutport message */
  char p_saved;           /* written to the driver's preference file */
  char p_marked;          /* marked for deletion */
  char p_reserved1[16];
  int32_t p_inkind;       /* kind of the last status byte seen on the port (input) */
  int32_t p_inchannel;    /* channel offset + channel of that status byte */
  int32_t p_insysex;      /* a system-exclusive message is in progress */
  int32_t p_reclength;    /* byte count of the record being delivered */
  int32_t p_reserved2;
  int32_t p_reserved3;    /* -1 */
  unsigned char *p_recdata; /* bytes of the record being delivered (valid during delivery) */
} t_sysmidi_port;

/* Sends count bytes (1 to 3, status first). Called from the main thread and from the
   scheduler's thread at once, so it must be thread-safe. The values are not masked: a driver
   takes their low 8 bits. */
typedef void (*sysmidi_sendfn)(t_object *driver, t_sysmidi_port *port, t_atom_long count, t_atom_long status,
                               t_atom_long data1, t_atom_long data2);
/* Called for each input record of one of the driver's ports as it leaves the queue, on the
   scheduler's thread with the MIDI lock held (it is recursive: the hook may enqueue). The
   port's p_recdata and p_reclength hold the record. */
typedef void (*sysmidi_hookfn)(t_object *driver, t_sysmidi_port *port);

/* A driver: an object of an external class whose name is its file's name without the
   suffix. The runtime reads these fields. */
typedef struct sysmidi_driver {
  t_object d_ob;
  t_symbol *d_name;       /* names the driver in preference files and messages */
  char d_ready;           /* set non-zero by mididriverinfo when the driver can run */
  char d_spare;
  sysmidi_sendfn d_send;
  sysmidi_hookfn d_inputhook; /* or null */
} t_sysmidi_driver;

/* The methods the runtime calls on a driver (declared with A_CANT unless noted):
     mididriverinfo (driver)                       required; sets d_ready
     setup          (driver, manager)              creates the ports
     openports      (driver)                       once: open devices, start input
     portenable     (driver, port, previous enabled)
     setupdialog    (driver)
     createinport, createoutport                   A_GIMME: the manager's message atoms
     deleteinport, deleteoutport (driver, port, input, t_atom_long *result): *result
                                                   non-zero when the port's device was deleted
     saveprefs      (driver, t_symbol *md, t_binbuf *b): append lines addressed to md
     stop           (driver)                       at quit
   Any other method is reached with "kel midi driver <selector> ...". */
typedef void *(*sysmidi_drivermethod)(t_object *driver);
typedef void *(*sysmidi_setupmethod)(t_object *driver, t_object *manager);
typedef void *(*sysmidi_enablemethod)(t_object *driver, t_sysmidi_port *port, t_atom_long previous);
typedef void *(*sysmidi_deletemethod)(t_object *driver, t_sysmidi_port *port, t_atom_long input,
                                      t_atom_long *result);
typedef void *(*sysmidi_savemethod)(t_object *driver, t_symbol *md, void *binbuf);

/* Port flags of sysmidi_createport. */
#define SYSMIDI_ENABLED 1
#define SYSMIDI_DYNAMIC 2
#define SYSMIDI_SAVED 4

/* Main thread only. input selects the input list when non-zero, else the output list. */
t_sysmidi_port *sysmidi_createport(int16_t id, void *driverdata, t_symbol *name, t_object *driver, int16_t input,
                                   int16_t flags);
int16_t sysmidi_uniqueid(void);
t_sysmidi_port *sysmidi_idtoport(int16_t id, int16_t input);
t_symbol *sysmidi_indextoname(t_atom_long index, int16_t input);
void sysmidi_iterate(void (*fn)(t_sysmidi_port *port, void *arg), void *arg, int16_t input);
void sysmidi_deletemarked(int16_t input);
t_atom_long sysmidi_numinports(void);
t_atom_long sysmidi_numoutports(void);

/* Any thread: queues count bytes received on an input port. With notimestamp non-zero the
   record gets the logical time at which the scheduler takes it out; else the time stamp in
   logical milliseconds. A port that is not a live input port, or a record that does not fit,
   is dropped. */
void sysmidi_enqbigpacket(t_sysmidi_port *port, const unsigned char *data, double timestamp, t_atom_long count,
                          int16_t notimestamp);

KEL_END_C
#endif
