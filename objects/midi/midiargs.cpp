// The MIDI objects' argument parser and port lookups: a port by name or letter, then at most
// two numbers.
#include "objects/midi/midi_internal.h"
#include "objects/objects_internal.h"

// Turns the port and numbers typed into a MIDI object, or sent to it later, into a port id, a
// letter and two values. Creation opens the drivers' ports, parses, and only then allocates, so a
// bad argument leaves nothing to free. The letter stays with the object and steers the choice of
// another port when its own is deleted.
bool midi_lookupport(t_symbol *name, bool input, int16_t *id, char *letter) {
  const std::vector<t_sysmidi_port *> ports = sysmidi_ports(input);
  for (t_sysmidi_port *p : ports)
    if (p->p_name == name) {
      *id = p->p_id;
      *letter = (char)p->p_abbrev;
      return true;
    }
  const char *n = name ? name->s_name : "";
  if (n[0] >= 'a' && n[0] <= 'z' && !n[1]) {
    // 'a' gives 1 and 'c' gives 3; a port whose id is 0 is passed over in this search.
    const int16_t wanted = (int16_t)(n[0] - 'a' + 1);
    for (t_sysmidi_port *p : ports)
      if (p->p_abbrev == wanted && p->p_id) {
        *id = p->p_id;
        *letter = (char)wanted;
        return true;
      }
  }
  *id = ports.empty() ? 0 : ports[0]->p_id;
  *letter = 0;
  return false;
}

bool midi_parseargs(t_symbol *cls, short argc, t_atom *argv, bool input, t_midiargs *out) {
  *out = t_midiargs{0, 0, 0, 0, 0, false};
  short i = 0;
  if (argc > 0 && argv[0].a_type == A_SYM) {
    // With "#1 #2 5" the id is 1 and the numbers are 1 and 5, found staying false; with "#1 #2"
    // nothing is consumed here and both become the number 1.
    if (atom_isplaceholder(argv)) {
      // An unexpanded abstraction argument names port 1 when numbers follow it.
      if (argc >= 3) {
        out->id = 1;
        i = 1;
      }
    } else {
      out->found = midi_lookupport(argv[0].a_w.w_sym, input, &out->id, &out->letter);
      i = 1;
    }
  }
  // Tells an absent number from a typed 0: "ctlin a" gives 0 here and no filter, "ctlin a 0" gives
  // 1 and filters controller 0.
  out->after = (short)(argc - i);
  t_atom_long *numbers[2] = {&out->n1, &out->n2};
  for (int k = 0; k < 2 && i < argc; k++, i++) {
    if (argv[i].a_type == A_LONG) {
      *numbers[k] = argv[i].a_w.w_long;
    } else if (atom_isplaceholder(argv + i)) {
      *numbers[k] = 1;
    } else {
      error("%s: bad argument", cls->s_name);
      return false;
    }
  }
  return true;
}

t_sysmidi_port *midi_fallbackport(char letter, bool input) {
  const std::vector<t_sysmidi_port *> ports = sysmidi_ports(input);
  if (letter)
    for (t_sysmidi_port *p : ports)
      if (p->p_abbrev == letter) return p;
  return ports.empty() ? nullptr : ports[0];
}

bool midi_setport(t_midilink *x, t_symbol *name, bool input) {
  int16_t id = 0;
  char letter = 0;
  if (!midi_lookupport(name, input, &id, &letter)) return false;
  x->port = midi_porttoid(id, input);
  x->letter = letter;
  return true;
}

void midi_portgone(t_midilink *x, t_sysmidi_port *port, bool input) {
  // The port must already be out of the list, or the fallback could return it again.
  if (x->port == port) x->port = midi_fallbackport(x->letter, input);
}

void *midi_free(t_midilink *x) {
  midilist_unlink(x);
  return nullptr;
}

void *midi_newobject(t_messlist *table, t_symbol *s, long argc, t_atom *argv, bool input, t_midiargs *a) {
  sysmidi_openports();
  if (!midi_parseargs(s, (short)argc, argv, input, a)) return nullptr;
  return newobject(table);
}
