// Start-up of the built-in objects: the creators of their names go into the object maker and
// the operator classes are built; every other class is built when its creator first runs.
#include "objects/midi/midi_internal.h"
#include "objects/objects_internal.h"
#include "timeline/timeline_internal.h"

void objclass_begin(const char *name) {
  // setup writes the creator into this entry; class_end then takes the maker's entry of the
  // name as the class's creator.
  static t_creatorentry scratch;
  scratch = t_creatorentry{gensym(name), nullptr, {}};
  class_begin(&scratch, gensym(name), 0, nullptr);
}

void *outlet_message(t_outlet *o, short argc, t_atom *argv) {
  if (argc <= 0) return outlet_bang(o);
  return outlet_atoms(o, argc, argv);
}

void objects_init(void) {
  static bool started = false;
  if (started) return;
  started = true;
  objects_operators_init();
  objects_int_init();
  objects_abs_init();
  objects_accum_init();
  objects_change_init();
  objects_random_init();
  objects_gate_init();
  objects_grab_init();
  objects_bangbang_init();
  objects_bag_init();
  objects_pack_init();
  objects_send_init();
  objects_receive_init();
  objects_value_init();
  objects_route_init();
  objects_messfilt_init();
  objects_select_init();
  objects_switch_init();
  objects_trigger_init();
  objects_unpack_init();
  objects_swap_init();
  objects_float_init();
  objects_stripnote_init();
  objects_sustain_init();
  objects_print_init();
  objects_error_init();
  objects_delay_init();
  objects_setclock_init();
  objects_metro_init();
  objects_line_init();
  objects_makenote_init();
  objects_pipe_init();
  objects_timer_init();
  objects_patcherevents_init();
  objects_key_init();
  objects_button_init();
  objects_pcontrol_init();
  objects_opened_init();
  objects_thispatcher_init();
  objects_expr_init();
  objects_if_init();
  objects_table_init();
  objects_midiparse_init();
  objects_midiformat_init();
  objects_seq_init();
  objects_follow_init();
  objects_midiin_init();
  objects_midiout_init();
  objects_timeline_init();
}
