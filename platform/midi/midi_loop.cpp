// midi_loop: a MIDI driver external that echoes every output port back to the input port of
// the same number. Bytes sent one at a time are assembled into whole messages (running status,
// system exclusive, real-time bytes in between) before they are queued as input, so the MIDI
// objects can be driven end to end without a device. Built with the tests; the same source
// built as midi_notready (LOOP_NOTREADY) or midi_noinfo gives drivers that loading refuses.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kel/kel.h"
#include "kel/kel_midi.h"

#ifndef LOOP_NAME
#define LOOP_NAME "midi_loop"
#endif

namespace {

constexpr int kPorts = 16;  // port numbers 1..15; 0 unused
constexpr int kSysexChunk = 256;

struct Assembly {
  unsigned char buf[kSysexChunk];
  int len;
  int need;  // bytes of the message in progress; 0 none
  int sysex;
  unsigned char running;
};

struct Loop {
  t_sysmidi_driver d;
  std::mutex *lock;
  t_sysmidi_port *ins[kPorts];
  t_sysmidi_port *outs[kPorts];
  Assembly out[kPorts];
  int next;  // next port number
  t_atom_long setting;
};

t_messlist *loop_class = nullptr;

int number_of(t_sysmidi_port *p) {
  const intptr_t n = (intptr_t)p->p_driverdata;
  return n > 0 && n < kPorts ? (int)n : 0;
}

int message_length(unsigned char status) {
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF2) return 3;
  return 1;
}

void emit(Loop *x, int n, const unsigned char *bytes, int count) {
  if (x->ins[n] && count > 0) sysmidi_enqbigpacket(x->ins[n], bytes, 0, count, 1);
}

void feed(Loop *x, int n, unsigned char b) {
  Assembly &a = x->out[n];
  if (b >= 0xF8) {
    emit(x, n, &b, 1);
    return;
  }
  if (a.sysex) {
    if (b < 0x80 || b == 0xF7) {
      a.buf[a.len++] = b;
      if (b == 0xF7 || a.len == kSysexChunk) {
        emit(x, n, a.buf, a.len);
        a.len = 0;
      }
      if (b == 0xF7) a.sysex = 0;
      return;
    }
    // A status byte ends an unfinished system-exclusive message.
    emit(x, n, a.buf, a.len);
    a.len = 0;
    a.sysex = 0;
  }
  if (b == 0xF0) {
    a.sysex = 1;
    a.len = 0;
    a.buf[a.len++] = b;
    return;
  }
  if (b >= 0x80) {
    a.len = 0;
    a.buf[a.len++] = b;
    a.need = message_length(b);
    a.running = b < 0xF0 ? b : 0;
  } else if (a.len == 0 || a.need == 0) {
    // A data byte after a complete message continues with the running status.
    if (!a.running) return;
    a.len = 0;
    a.need = message_length(a.running) - 1;
    a.buf[a.len++] = b;
  } else {
    a.buf[a.len++] = b;
  }
  if (a.len >= a.need) {
    emit(x, n, a.buf, a.len);
    a.len = 0;
    a.need = 0;
  }
}

void loop_send(t_object *driver, t_sysmidi_port *port, t_atom_long count, t_atom_long status, t_atom_long d1,
               t_atom_long d2) {
  auto *x = (Loop *)driver;
  const int n = number_of(port);
  if (!n || !port->p_enabled) return;
  const t_atom_long bytes[3] = {status, d1, d2};
  std::lock_guard<std::mutex> g(*x->lock);
  for (t_atom_long i = 0; i < count && i < 3; i++) feed(x, n, (unsigned char)(bytes[i] & 0xFF));
}

t_sysmidi_port *make_port(Loop *x, t_symbol *name, int input, int flags) {
  if (x->next >= kPorts) return nullptr;
  const int n = x->next;
  t_sysmidi_port *p =
      sysmidi_createport(sysmidi_uniqueid(), (void *)(intptr_t)n, name, &x->d.d_ob, (int16_t)input, (int16_t)flags);
  if (!p) return nullptr;
  std::lock_guard<std::mutex> g(*x->lock);
  (input ? x->ins : x->outs)[n] = p;
  return p;
}

void *loop_info(Loop *x) {
#ifndef LOOP_NOTREADY
  x->d.d_ready = 1;
#else
  (void)x;
#endif
  return nullptr;
}

void *loop_setup(Loop *x, t_object *) {
  for (int i = 1; i <= 2; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "loop %d", i);
    x->next = i;
    make_port(x, gensym(name), 1, SYSMIDI_ENABLED | SYSMIDI_SAVED);
    make_port(x, gensym(name), 0, SYSMIDI_ENABLED | SYSMIDI_SAVED);
  }
  x->next = 3;
  return nullptr;
}

void *loop_portenable(Loop *, t_sysmidi_port *port, t_atom_long previous) {
  post(LOOP_NAME ": portenable %s was %ld", port->p_name->s_name, (long)previous);
  return nullptr;
}

// "createinport name ..." / "createoutport name ...": a dynamic port; an input and an output
// made one after the other under the same name are a pair.
void *loop_create(Loop *x, t_symbol *s, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return nullptr;
  const int input = s == gensym("createinport");
  t_symbol *name = argv[0].a_w.w_sym;
  int n = 0;
  for (int i = 1; i < kPorts && !n; i++) {
    t_sysmidi_port *other = (input ? x->outs : x->ins)[i];
    if (other && other->p_name == name && !(input ? x->ins : x->outs)[i]) n = i;
  }
  const int saved = x->next;
  if (n) x->next = n;
  make_port(x, name, input, SYSMIDI_ENABLED | SYSMIDI_DYNAMIC | SYSMIDI_SAVED);
  x->next = n ? saved : saved + 1;
  return nullptr;
}

void *loop_delete(Loop *x, t_sysmidi_port *port, t_atom_long input, t_atom_long *result) {
  const int n = number_of(port);
  std::lock_guard<std::mutex> g(*x->lock);
  if (n) (input ? x->ins : x->outs)[n] = nullptr;
  *result = 1;
  return nullptr;
}

void *loop_saveprefs(Loop *x, t_symbol *md, void *b) {
  binbuf_vinsert((t_binbuf *)b, "ssl", md, gensym("setting"), x->setting);
  return nullptr;
}

void *loop_setting(Loop *x, t_atom_long v) {
  x->setting = v;
  return nullptr;
}
void *loop_report(Loop *x) {
  post(LOOP_NAME ": setting %ld", (long)x->setting);
  return nullptr;
}
// "hook 1": an input hook that reports each record as it leaves the queue.
void loop_inputhook(t_object *, t_sysmidi_port *port) {
  post(LOOP_NAME ": input %s %ld bytes, first %d", port->p_name->s_name, (long)port->p_reclength,
       port->p_recdata ? port->p_recdata[0] : -1);
}
void *loop_hook(Loop *x, t_atom_long on) {
  x->d.d_inputhook = on ? loop_inputhook : nullptr;
  return nullptr;
}
void *loop_stop(Loop *) {
  post(LOOP_NAME ": stop");
  return nullptr;
}
void *loop_free(Loop *x) {
  delete x->lock;
  return nullptr;
}

void *loop_new(void) {
  auto *x = (Loop *)newobject(loop_class);
  if (!x) return nullptr;
  x->d.d_name = gensym(LOOP_NAME);
  x->d.d_ready = 0;
  x->d.d_send = loop_send;
  x->d.d_inputhook = nullptr;
  x->lock = new std::mutex;
  for (int i = 0; i < kPorts; i++) {
    x->ins[i] = x->outs[i] = nullptr;
    x->out[i] = Assembly{};
  }
  x->next = 1;
  x->setting = 0;
  return x;
}

}  // namespace

extern "C" int loop_main(void) __asm__("main");
extern "C" int loop_main(void) {
  setup(&loop_class, (method)loop_new, (method)loop_free, (short)sizeof(Loop), nullptr, 0);
  // A driver without this method is refused at loading.
  if (std::strcmp(LOOP_NAME, "midi_noinfo")) addmess((method)loop_info, "mididriverinfo", A_CANT, 0);
  addmess((method)loop_setup, "setup", A_CANT, 0);
  addmess((method)nullfn, "openports", A_CANT, 0);
  addmess((method)loop_portenable, "portenable", A_CANT, 0);
  addmess((method)loop_create, "createinport", A_GIMME, 0);
  addmess((method)loop_create, "createoutport", A_GIMME, 0);
  addmess((method)loop_delete, "deleteinport", A_CANT, 0);
  addmess((method)loop_delete, "deleteoutport", A_CANT, 0);
  addmess((method)loop_saveprefs, "saveprefs", A_CANT, 0);
  addmess((method)loop_setting, "setting", A_LONG, 0);
  addmess((method)loop_report, "report", 0);
  addmess((method)loop_hook, "hook", A_LONG, 0);
  addmess((method)loop_stop, "stop", A_CANT, 0);
  return 0;
}
