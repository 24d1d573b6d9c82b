// The table object: a view onto a table store that looks values up, stores them, walks and
// dumps them, draws random indexes weighted by them, and reads, writes and saves its table.
#include <vector>

#include "objects/objects_internal.h"
#include "objects/table_internal.h"

namespace {

// Answers messages by reading and changing a value store that several objects can share; the
// object itself keeps its walking position, a pending value and its modes. A number at the right
// inlet waits for the next index at the left inlet, which then stores instead of looking up,
// unless load mode claims the left number first. Lookups and stores run at once, while resizing
// and file work are deferred. An object holds one reference to its store, which refer exchanges
// for another and table_free gives up.
t_messlist *table_class = nullptr;

// Asked afresh through the store on each call, because a refer message may have put another store
// in place since the last one.
int32_t *vals(t_table *x) { return tabwind_values(x->store); }

// The first index at which the running remainder of x (times the sum, over 32768 when
// scaled) minus the values reaches 0 or less; the last index when it never does.
int32_t quantile(t_tablestore *s, double x, bool scaled) {
  const int32_t *v = tabwind_values(s);
  double sum = 0;
  for (int32_t i = 0; i < s->size; i++) sum += v[i];
  if (sum == 0) return 0;
  // With values 1, 3 and 4 the sum is 8, so a scaled x of 16384 gives a target of 4; taking off 1
  // and then 3 leaves 0, and the result is index 1.
  double target = scaled ? x * sum / 32768.0 : x * sum;
  for (int32_t i = 0; i < s->size; i++) {
    target -= v[i];
    if (target <= 0) return i;
  }
  return s->size - 1;
}
// The remainder stays below the 32768 that quantile divides by, so larger values are drawn more
// often: with values 1 and 3, draws up to 8192 give index 0 and the others index 1.
int32_t random_index(t_tablestore *s) { return quantile(s, (double)(rerand() % 32768), true); }

// The left number has three meanings, tested in this order: the next value while loading, the
// index for a pending value, or an index to look up. While loading, numbers past the end of the
// table are dropped.
void *table_int(t_table *x, t_atom_long i) {
  t_tablestore *s = x->store;
  if (x->loadmode) {
    // Loading stores quietly: no redraw and no change mark.
    if (x->loadcount >= 0 && x->loadcount < s->size) vals(x)[x->loadcount++] = (int32_t)i;
    return nullptr;
  }
  const int32_t k = tabwind_clip(s, i);
  if (x->storepending) {
    // Cleared before the store, so one pending value serves one index and the next number is a
    // lookup again.
    x->storepending = 0;
    tabwind_setvalue(s, k, x->pending);
    return nullptr;
  }
  return outlet_int(x->valueout, vals(x)[k]);
}
void *table_float(t_table *x, double f) { return table_int(x, f2i(f)); }
void *table_in1(t_table *x, t_atom_long v) {
  x->pending = (int32_t)v;
  x->storepending = 1;
  x->loadmode = 0;
  return nullptr;
}
// Plays the right inlet and then the left: "5 64" stores 64 at index 5, even during loading, since
// table_in1 ends load mode. If the first item is no number, the value stays pending for a later
// index.
void *table_list(t_table *x, t_symbol *, short argc, t_atom *argv) {
  if (argc < 2) return nullptr;
  if (argv[1].a_type != A_LONG && argv[1].a_type != A_FLOAT) return nullptr;
  table_in1(x, atom_tolong(argv + 1));
  if (argv[0].a_type != A_LONG && argv[0].a_type != A_FLOAT) return nullptr;
  return table_int(x, atom_tolong(argv));
}
void *table_cancel(t_table *x) {
  x->storepending = 0;
  return nullptr;
}
void *table_set(t_table *x, t_symbol *s, short argc, t_atom *argv) {
  x->loadmode = 0;
  return tabwind_set(x->store, s, argc, argv);
}
void *table_clear(t_table *x) {
  x->loadmode = 0;
  return tabwind_fill(x->store, 0);
}
void *table_const(t_table *x, t_atom_long v) {
  x->loadmode = 0;
  return tabwind_fill(x->store, v);
}

// Resizing and the range wait for the main thread.
void *table_dosize(t_table *x, t_symbol *, short argc, t_atom *argv) {
  return argc > 0 ? tabwind_resize(x->store, atom_tolong(argv)) : nullptr;
}
void *table_dorange(t_table *x, t_symbol *, short argc, t_atom *argv) {
  return argc > 0 ? tabwind_setrange(x->store, atom_tolong(argv)) : nullptr;
}
// The deferred method is called with a symbol, a count and atoms, so the number travels as a list
// of one.
void *table_size(t_table *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return defer(x, (method)table_dosize, nullptr, 1, &a);
}
void *table_tabrange(t_table *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return defer(x, (method)table_dorange, nullptr, 1, &a);
}

void *table_length(t_table *x) { return outlet_int(x->valueout, x->store->size); }
// The total is kept in 32 bits, unlike the double that quantile adds up, so the two part ways once
// the sum leaves that range.
void *table_sum(t_table *x) {
  int32_t sum = 0;
  for (int32_t i = 0; i < x->store->size; i++) sum = i32_add(sum, vals(x)[i]);
  return outlet_int(x->valueout, sum);
}
void *table_extreme(t_table *x, bool largest) {
  const int32_t *v = vals(x);
  // Starting from the first value instead of 0 keeps the result right when all values are
  // negative. The table must have at least one entry.
  int32_t best = v[0];
  for (int32_t i = 1; i < x->store->size; i++)
    if (largest ? v[i] > best : v[i] < best) best = v[i];
  return outlet_int(x->valueout, best);
}
void *table_min(t_table *x) { return table_extreme(x, false); }
void *table_max(t_table *x) { return table_extreme(x, true); }

// The index up to which the values do not pass v: the first index of the largest value seen
// when that value is v, else the index before the first greater value.
void *table_inv(t_table *x, t_atom_long v) {
  const int32_t *vv = vals(x);
  int32_t i = 0, largest = 0, at = 0;
  for (; i < x->store->size && vv[i] <= v; i++) {
    // The test for index 0 lets a negative first value count as the largest so far.
    if (i == 0 || vv[i] > largest) largest = vv[i], at = i;
  }
  // With values 0, 2, 2, 5, asking for 2 gives index 1, the first 2; asking for 3 gives index 2,
  // just before the 5; asking for -1 stops at once and gives 0.
  const int32_t out = i > 0 && largest == v ? at : i > 0 ? i - 1 : 0;
  return outlet_int(x->valueout, out);
}
// Here the argument counts in 32768ths of the sum, while fquantile takes a plain fraction: 16384
// here and 0.5 there ask for the same index.
void *table_quantile(t_table *x, t_atom_long v) { return outlet_int(x->valueout, quantile(x->store, (double)v, true)); }
void *table_fquantile(t_table *x, double f) { return outlet_int(x->valueout, quantile(x->store, f, false)); }
void *table_bang(t_table *x) { return outlet_int(x->valueout, random_index(x->store)); }

// A fresh position is sent without stepping, so after "goto 5" the first next gives entry 5 and
// the second entry 6. Steps wrap around: in a table of 128, next after 127 gives 0 and prev after
// 0 gives 127.
void *table_walk(t_table *x, int step) {
  const int32_t size = x->store->size;
  if (!x->fresh) {
    x->position += step;
    if (x->position >= size) x->position = 0;
    if (x->position < 0) x->position = size - 1;
  }
  x->fresh = 0;
  // Clipped again because the table may have shrunk since goto set the position, and a fresh
  // position skips the wrapping above.
  return outlet_int(x->valueout, vals(x)[tabwind_clip(x->store, x->position)]);
}
void *table_next(t_table *x) { return table_walk(x, 1); }
void *table_prev(t_table *x) { return table_walk(x, -1); }
void *table_goto(t_table *x, t_atom_long i) {
  x->position = tabwind_clip(x->store, i);
  x->fresh = 1;
  return nullptr;
}
// A value still pending from the right inlet outlasts loading: after normal, the next left number
// stores it.
void *table_load(t_table *x) {
  x->loadmode = 1;
  x->loadcount = 0;
  return nullptr;
}
void *table_normal(t_table *x) {
  x->loadmode = 0;
  return nullptr;
}

// With no arguments the whole table goes out; one integer dumps from that index to the end, and
// two dump the range with both ends included.
void *table_dump(t_table *x, t_symbol *, short argc, t_atom *argv) {
  t_atom_long from = 0, to = x->store->size - 1;
  if (argc == 1 && argv[0].a_type == A_LONG) {
    from = argv[0].a_w.w_long;
  } else if (argc >= 2) {
    from = argv[0].a_type == A_LONG ? argv[0].a_w.w_long : 0;
    to = argv[1].a_type == A_LONG ? argv[1].a_w.w_long : 0;
    // The order is tested on the numbers as given, before clipping can change them.
    if (to < from) {
      error("table: dump: bad arguments");
      return nullptr;
    }
  }
  from = tabwind_clip(x->store, from);
  to = tabwind_clip(x->store, to);
  // A receiver may resize the table or point this object at another one meanwhile.
  for (t_atom_long i = from; i <= to && i < x->store->size; i++)
    if (!outlet_int(x->valueout, vals(x)[i])) break;
  return nullptr;
}

// The bit field of count bits ending at bit top: its mask and its shift.
struct BitField {
  uint32_t mask;
  uint32_t shift;
};
BitField bitfield(t_atom_long top, t_atom_long count) {
  // Shifting a 32-bit value by 32 is undefined in C++, so a full-width field gets its mask
  // directly. A count of 0 or less gives an empty mask.
  const uint32_t mask = count <= 0 ? 0u : count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
  // Top bit 7 with 4 bits gives shift 4. A field reaching below bit 0 gives a negative remainder,
  // which is brought back into 0 to 31: top 1 with 4 bits gives -2, then 30.
  const int64_t shift = ((int64_t)top - (int64_t)count + 1) % 32;
  return {mask, (uint32_t)(shift < 0 ? shift + 32 : shift)};
}
void *table_setbits(t_table *x, t_symbol *, short argc, t_atom *argv) {
  if (argc < 4) return nullptr;
  const t_atom_long index = atom_tolong(argv);
  // Unlike a lookup, which clips its index, the bit messages ignore an index outside the table.
  if (index < 0 || index >= x->store->size) return nullptr;
  const BitField f = bitfield(atom_tolong(argv + 1), atom_tolong(argv + 2));
  // Narrowing to 16 bits and extending the sign lets -1, or 65535, fill a field of any width with
  // ones.
  const uint32_t value = (uint32_t)(int32_t)(int16_t)atom_tolong(argv + 3);
  const uint32_t old = (uint32_t)vals(x)[index];
  const uint32_t field = f.mask << f.shift;
  // Bits outside the field are kept: writing 5 to the 4 bits below and including bit 7 of 255
  // leaves 15 and adds 80, giving 95.
  tabwind_setvalue(x->store, index, (int32_t)((old & ~field) | ((value & f.mask) << f.shift)));
  return nullptr;
}
void *table_getbits(t_table *x, t_symbol *, short argc, t_atom *argv) {
  if (argc < 3) return nullptr;
  const t_atom_long index = atom_tolong(argv);
  if (index < 0 || index >= x->store->size) return nullptr;
  const BitField f = bitfield(atom_tolong(argv + 1), atom_tolong(argv + 2));
  // The field is moved down before masking, so the result starts at bit 0: 95 with top bit 7 and 4
  // bits gives 5.
  return outlet_int(x->valueout, (int32_t)((uint32_t)i32_shr(vals(x)[index], (int32_t)f.shift) & f.mask));
}

void *table_send(t_table *x, t_symbol *, short argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("table: missing or incorrect arguments to send");
    return nullptr;
  }
  t_object *to = argv[0].a_w.w_sym->s_thing;
  if (!to || !object_isvalid(to)) return nullptr;
  t_atom a;
  if (argc == 1) {
    atom_setlong(&a, random_index(x->store));
  } else if (argv[1].a_type == A_LONG) {
    const int32_t i = tabwind_clip(x->store, argv[1].a_w.w_long);
    // A third integer turns the message into a store and nothing is sent, yet the named receiver
    // must still exist, since that was checked first.
    if (argc > 2 && argv[2].a_type == A_LONG) {
      tabwind_setvalue(x->store, i, argv[2].a_w.w_long);
      return nullptr;
    }
    atom_setlong(&a, vals(x)[i]);
  } else if (argv[1].a_type == A_SYM && argv[1].a_w.w_sym == gensym("length")) {
    atom_setlong(&a, x->store->size);
  } else {
    return nullptr;
  }
  return typedmess(to, _sym_int, 1, &a);
}

void *table_refer(t_table *x, t_symbol *name) {
  t_object *bound = name ? name->s_thing : nullptr;
  // Naming the store already in use changes nothing, so the object never joins it twice. The type
  // check has to pass before the cast below.
  if (!bound || !tabwind_isstore(bound) || (t_tablestore *)bound == x->store) return nullptr;
  auto *s = (t_tablestore *)bound;
  // This object's reference to the new store is taken before it leaves the old one. The walking
  // position and any pending value carry over to the new store.
  s->refcount++;
  tabwind_leave(x->store, x);
  x->store = s;
  tabwind_join(s, x);
  x->loadmode = 0;
  return nullptr;
}

void *table_doread(t_table *x, t_symbol *, short argc, t_atom *argv) {
  tabwind_read(x->store, argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : _sym_nothing);
  return nullptr;
}
void *table_dowrite(t_table *x) { return tabwind_write(x->store), nullptr; }
void *table_doopen(t_table *x) { return tabwind_vis(x->store), nullptr; }
void *table_doclose(t_table *x) { return tabwind_invis(x->store), nullptr; }
// The window is shown and laid out before its dialog opens on it.
void *table_info(t_table *x) {
  tabwind_vis(x->store);
  tabwind_layout(x->store);
  tabwind_opendialog(x->store);
  return nullptr;
}
// The low-priority form queues at the back, so main-thread work already waiting, such as a resize,
// comes before the file is read.
void *table_read(t_table *x, t_symbol *name) {
  t_atom a;
  atom_setsym(&a, name ? name : _sym_nothing);
  return defer_low(x, (method)table_doread, nullptr, 1, &a);
}
void *table_write(t_table *x) { return defer_low(x, (method)table_dowrite, nullptr, 0, nullptr); }
void *table_open(t_table *x) { return defer(x, (method)table_doopen, nullptr, 0, nullptr); }
void *table_wclose(t_table *x) { return defer(x, (method)table_doclose, nullptr, 0, nullptr); }
void *table_flags(t_table *x, t_symbol *s, short argc, t_atom *argv) { return tabwind_flags(x->store, s, argc, argv); }

// The values as "set" messages to this object in the preset buffer.
void *table_preset(t_table *x) {
  t_object *buf = gensym("_preset")->s_thing;
  if (!buf || !object_isvalid(buf)) return nullptr;
  std::vector<t_atom> a;
  // Pieces of 128 keep the atom count well within the short passed below: 300 values become three
  // messages, starting at 0, 128 and 256, the last with 44 values.
  for (int32_t start = 0; start < x->store->size; start += 128) {
    const int32_t n = x->store->size - start < 128 ? x->store->size - start : 128;
    a.resize(4 + (size_t)n);
    atom_setobj(&a[0], x);
    atom_setsym(&a[1], object_classname(x));
    atom_setsym(&a[2], gensym("set"));
    atom_setlong(&a[3], start);
    for (int32_t k = 0; k < n; k++) atom_setlong(&a[4 + (size_t)k], vals(x)[start + k]);
    binbuf_insert((t_binbuf *)buf, nullptr, (short)a.size(), a.data());
  }
  return nullptr;
}
void *table_save(t_table *x, t_binbuf *b, t_atom_long) { return tabwind_save(x->store, b), nullptr; }

void table_free(t_table *x) {
  if (x->store) tabwind_leave(x->store, x);
  x->store = nullptr;
}

// Declared ahead because class setup needs the constructor's address, while the constructor
// reaches class setup through table_make.
void *table_new(t_symbol *name);

bool table_classinit() {
  if (table_class) return true;
  objclass_begin("table");
  setup(&table_class, (method)table_new, (method)table_free, sizeof(t_table), nullptr, A_DEFSYM, 0);
  addbang((method)table_bang);
  addint((method)table_int);
  addfloat((method)table_float);
  addinx((method)table_in1, 1);
  addmess((method)table_list, "list", A_GIMME, 0);
  addmess((method)table_cancel, "cancel", 0);
  addmess((method)table_set, "set", A_GIMME, 0);
  addmess((method)table_clear, "clear", 0);
  addmess((method)table_const, "const", A_LONG, 0);
  addmess((method)table_size, "size", A_LONG, 0);
  addmess((method)table_tabrange, "tabrange", A_LONG, 0);
  addmess((method)table_length, "length", 0);
  addmess((method)table_sum, "sum", 0);
  addmess((method)table_min, "min", 0);
  addmess((method)table_max, "max", 0);
  addmess((method)table_inv, "inv", A_LONG, 0);
  addmess((method)table_quantile, "quantile", A_LONG, 0);
  addmess((method)table_fquantile, "fquantile", A_FLOAT, 0);
  addmess((method)table_next, "next", 0);
  addmess((method)table_prev, "prev", 0);
  addmess((method)table_goto, "goto", A_LONG, 0);
  addmess((method)table_load, "load", 0);
  addmess((method)table_normal, "normal", 0);
  addmess((method)table_dump, "dump", A_GIMME, 0);
  addmess((method)table_setbits, "setbits", A_GIMME, 0);
  addmess((method)table_getbits, "getbits", A_GIMME, 0);
  addmess((method)table_send, "send", A_GIMME, 0);
  addmess((method)table_refer, "refer", A_SYM, 0);
  addmess((method)table_read, "read", A_DEFSYM, 0);
  addmess((method)table_write, "write", 0);
  addmess((method)table_open, "open", 0);
  addmess((method)table_wclose, "wclose", 0);
  // A double click opens the window directly, whereas the open message defers the same method.
  addmess((method)table_doopen, "dblclick", A_CANT, 0);
  addmess((method)table_info, "info", A_CANT, 0);
  addmess((method)table_flags, "flags", A_GIMME, 0);
  addmess((method)table_preset, "preset", 0);
  addmess((method)table_save, "save", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&table_class);
  return table_class != nullptr;
}

// The object on a store it holds one reference of.
t_table *table_make(t_tablestore *s) {
  // The caller's reference passes to this function: on failure it is released here, so callers
  // just test for null.
  if (!s) return nullptr;
  if (!table_classinit()) return tabwind_release(s), nullptr;
  auto *x = (t_table *)newobject(table_class);
  if (!x) return tabwind_release(s), nullptr;
  x->pending = -1;
  // Makes the first next or prev send the starting position itself instead of stepping off it.
  x->fresh = 1;
  x->patcher = _sym_P->s_thing;
  intin(x, 1);
  // Made from right to left: the change bang on the right, the values on the left.
  x->changeout = (t_outlet *)outlet_new(x, "bang");
  x->valueout = (t_outlet *)outlet_new(x, nullptr);
  x->store = s;
  // Joined last, so the store gains a view whose outlets and store pointer are already set.
  tabwind_join(s, x);
  return x;
}

void *table_new(t_symbol *name) {
  return table_make(tabwind_get(TAB_SHOWN, name, 128, 128, 0, 0, 210, 167, 0, 0));
}

// The document form: size, the window's rectangle, the packed word, then the range and the
// name when present. The store takes the "#T set" lines that follow.
void *vtable_new(t_symbol *, short argc, t_atom *argv) {
  t_atom_long size = 128, range = 128;
  int16_t rect[4] = {0, 0, 210, 167};
  short flags = 0;
  int zoom[2] = {0, 0};
  short k = 0;
  if (argc >= 6) {
    size = argv[0].a_type == A_LONG && argv[0].a_w.w_long > 1 ? argv[0].a_w.w_long : 1;
    for (int i = 0; i < 4; i++) rect[i] = argv[1 + i].a_type == A_LONG ? (int16_t)argv[1 + i].a_w.w_long : 0;
    // A rectangle narrower or lower than 50, or with a negative corner, is replaced as a whole,
    // not repaired side by side.
    if (rect[2] < rect[0] + 50 || rect[3] < rect[1] + 50 || rect[0] < 0 || rect[1] < 0)
      rect[0] = 0, rect[1] = 0, rect[2] = 32000, rect[3] = 32000;
    const t_atom_long packed = argv[5].a_type == A_LONG ? argv[5].a_w.w_long : 0;
    flags = (short)(packed % 100);
    // Two decimal digits per field, with 50 and up standing for negatives: 29805 gives flags 5, a
    // first zoom of 2 and a second of 98 - 100 = -2. Both are then held within -3 to 6.
    const t_atom_long codes[2] = {(packed / 10000) % 100, (packed / 100) % 100};
    for (int i = 0; i < 2; i++) {
      t_atom_long z = codes[i] >= 50 ? codes[i] - 100 : codes[i];
      zoom[i] = (int)(z < -3 ? -3 : z > 6 ? 6 : z);
    }
    k = 6;
    // The range is optional: if the next atom is no integer, it stays at 128 and that atom is
    // tried as the name.
    if (k < argc && argv[k].a_type == A_LONG) {
      range = argv[k].a_w.w_long < 1 ? 1 : argv[k].a_w.w_long;
      k++;
    }
  }
  t_symbol *name = nullptr;
  for (; k < argc && !name; k++)
    if (argv[k].a_type == A_SYM) name = argv[k].a_w.w_sym;
  // The "#T set" lines that follow belong to this table only: when it cannot be made they
  // must not reach the table of an earlier line.
  t_symbol *lines = gensym("#T");
  lines->s_thing = nullptr;
  t_table *x =
      table_make(tabwind_get(flags, name, size, range, rect[0], rect[1], rect[2], rect[3], zoom[0], zoom[1]));
  // The lines are bound to the store itself, not to this view of it.
  if (x) lines->s_thing = &x->store->ob;
  return x;
}

}  // namespace

void objects_table_init(void) {
  object_maker_addcreator(gensym("table"), (method)table_new, A_DEFSYM, 0);
  // Both names produce objects of the same class and differ just in how their arguments are read.
  object_maker_addcreator(gensym("vtable"), (method)vtable_new, A_GIMME, 0);
  tabwind_install();
}
