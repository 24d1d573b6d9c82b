// midi_mme: the default MIDI driver external, on the ALSA sequencer. Readable sequencer ports
// become input ports and writable ones output ports; input is read on a thread of its own and
// queued byte by byte as the sequencer decodes it; output bytes are encoded into sequencer
// events and sent directly. Without a sequencer device the driver reports itself not ready.
#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_midi.h"

namespace {

constexpr size_t kDecodeBuffer = 4096;

// What the driver keeps per port: the sequencer address it stands for (a dynamic port is one
// of the driver's own, which others connect to) and, for outputs, the byte encoder.
struct PortData {
  int client = 0, port = 0;
  int own = -1;  // the driver's own sequencer port for this Kel port
  bool input = false;
  bool dynamic = false;
  snd_midi_event_t *encoder = nullptr;
  t_sysmidi_port *kel = nullptr;
};

struct Alsa {
  t_sysmidi_driver d;
  snd_seq_t *seq;
  int client;
  int inport;  // the driver's port that receives from every subscribed input
  std::mutex *lock;
  std::vector<PortData *> *ports;
  std::thread *reader;
  std::atomic<int> *running;
};

t_messlist *alsa_class = nullptr;

std::string unique_name(Alsa *x, const std::string &base, bool input) {
  std::string name = base;
  for (int k = 2;; k++) {
    bool taken = false;
    for (PortData *p : *x->ports)
      if (p->input == input && p->kel && name == p->kel->p_name->s_name) taken = true;
    if (!taken) return name;
    name = base + " " + std::to_string(k);
  }
}

PortData *add_port(Alsa *x, const std::string &name, bool input, int client, int port, bool dynamic) {
  auto *pd = new PortData;
  pd->client = client;
  pd->port = port;
  pd->input = input;
  pd->dynamic = dynamic;
  if (!input && snd_midi_event_new(256, &pd->encoder) < 0) pd->encoder = nullptr;
  const int16_t flags = (int16_t)(SYSMIDI_ENABLED | SYSMIDI_SAVED | (dynamic ? SYSMIDI_DYNAMIC : 0));
  pd->kel = sysmidi_createport(sysmidi_uniqueid(), pd, gensym(unique_name(x, name, input).c_str()), &x->d.d_ob,
                               (int16_t)input, flags);
  if (!pd->kel) {
    if (pd->encoder) snd_midi_event_free(pd->encoder);
    delete pd;
    return nullptr;
  }
  std::lock_guard<std::mutex> g(*x->lock);
  x->ports->push_back(pd);
  return pd;
}

void subscribe(Alsa *x, PortData *pd, bool on) {
  if (!pd->input || pd->dynamic) return;
  if (on) snd_seq_connect_from(x->seq, x->inport, pd->client, pd->port);
  else snd_seq_disconnect_from(x->seq, x->inport, pd->client, pd->port);
}

// The input thread: events decoded into bytes and queued for the port they came from.
void read_input(Alsa *x) {
  snd_midi_event_t *decoder = nullptr;
  if (snd_midi_event_new(kDecodeBuffer, &decoder) < 0) return;
  snd_midi_event_no_status(decoder, 1);
  std::vector<unsigned char> bytes(kDecodeBuffer);
  const int n = snd_seq_poll_descriptors_count(x->seq, POLLIN);
  std::vector<struct pollfd> fds((size_t)(n > 0 ? n : 1));
  snd_seq_poll_descriptors(x->seq, fds.data(), (unsigned)fds.size(), POLLIN);
  while (x->running->load()) {
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    snd_seq_event_t *ev = nullptr;
    while (snd_seq_event_input(x->seq, &ev) >= 0 && ev) {
      t_sysmidi_port *target = nullptr;
      {
        std::lock_guard<std::mutex> g(*x->lock);
        for (PortData *pd : *x->ports) {
          if (!pd->input) continue;
          const bool from = pd->dynamic ? ev->dest.port == pd->own
                                        : ev->source.client == pd->client && ev->source.port == pd->port;
          if (from) target = pd->kel;
        }
      }
      snd_midi_event_reset_decode(decoder);
      const long count = snd_midi_event_decode(decoder, bytes.data(), (long)bytes.size(), ev);
      if (target && count > 0) sysmidi_enqbigpacket(target, bytes.data(), 0, (t_atom_long)count, 1);
      if (snd_seq_event_input_pending(x->seq, 0) <= 0) break;
    }
  }
  snd_midi_event_free(decoder);
}

void alsa_send(t_object *driver, t_sysmidi_port *port, t_atom_long count, t_atom_long status, t_atom_long d1,
               t_atom_long d2) {
  auto *x = (Alsa *)driver;
  auto *pd = (PortData *)port->p_driverdata;
  if (!x->seq || !pd || !pd->encoder || !port->p_enabled) return;
  const t_atom_long values[3] = {status, d1, d2};
  std::lock_guard<std::mutex> g(*x->lock);
  for (t_atom_long i = 0; i < count && i < 3; i++) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    if (snd_midi_event_encode_byte(pd->encoder, (int)(values[i] & 0xFF), &ev) != 1) continue;
    snd_seq_ev_set_source(&ev, pd->own);
    if (pd->dynamic) snd_seq_ev_set_subs(&ev);
    else snd_seq_ev_set_dest(&ev, pd->client, pd->port);
    snd_seq_ev_set_direct(&ev);
    snd_seq_event_output_direct(x->seq, &ev);
  }
}

// The library's own report of a missing sequencer device: a machine without one runs without
// MIDI, which is no error to print.
void quiet(const char *, int, const char *, int, const char *, ...) {}

// The sequencer needs nothing of ALSA's configuration but the name of its kernel device;
// reading the whole configuration (every card's and plug-in's definitions) is most of the
// driver's start-up. It is read only when the short form cannot open a sequencer there is, or
// when the user points ALSA at a configuration of their own.
int open_sequencer(snd_seq_t **seq) {
  if (!std::getenv("ALSA_CONFIG_PATH")) {
    snd_config_t *conf = nullptr;
    snd_input_t *in = nullptr;
    static const char kSequencerOnly[] = "seq.default { type hw }";
    int err = snd_config_top(&conf);
    if (err >= 0) err = snd_input_buffer_open(&in, kSequencerOnly, sizeof kSequencerOnly - 1);
    if (err >= 0) err = snd_config_load(conf, in);
    if (in) snd_input_close(in);
    if (err >= 0) err = snd_seq_open_lconf(seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK, conf);
    if (conf) snd_config_delete(conf);
    // No sequencer device: the full configuration names the same device.
    if (err >= 0 || err == -ENOENT) return err;
  }
  return snd_seq_open(seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
}

void *alsa_info(Alsa *x) {
  snd_seq_t *seq = nullptr;
  snd_lib_error_set_handler(quiet);
  const int err = open_sequencer(&seq);
  snd_lib_error_set_handler(nullptr);
  if (err < 0) {
    x->d.d_ready = 0;
    return nullptr;
  }
  x->seq = seq;
  x->client = snd_seq_client_id(seq);
  x->d.d_ready = 1;
  return nullptr;
}

void *alsa_setup(Alsa *x, t_object *) {
  snd_seq_set_client_name(x->seq, "Kel");
  x->inport = snd_seq_create_simple_port(x->seq, "Kel input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                         SND_SEQ_PORT_TYPE_APPLICATION);
  snd_seq_client_info_t *ci;
  snd_seq_port_info_t *pi;
  snd_seq_client_info_alloca(&ci);
  snd_seq_port_info_alloca(&pi);
  snd_seq_client_info_set_client(ci, -1);
  while (snd_seq_query_next_client(x->seq, ci) >= 0) {
    const int client = snd_seq_client_info_get_client(ci);
    if (client == x->client || client == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(pi, client);
    snd_seq_port_info_set_port(pi, -1);
    while (snd_seq_query_next_port(x->seq, pi) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(pi);
      const int port = snd_seq_port_info_get_port(pi);
      const std::string name = snd_seq_port_info_get_name(pi);
      if ((caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) ==
          (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ))
        if (PortData *pd = add_port(x, name, true, client, port, false)) pd->own = x->inport;
      if ((caps & (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) ==
          (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) {
        const int own = snd_seq_create_simple_port(x->seq, ("to " + name).c_str(), SND_SEQ_PORT_CAP_READ,
                                                   SND_SEQ_PORT_TYPE_APPLICATION);
        if (PortData *pd = add_port(x, name, false, client, port, false)) pd->own = own;
      }
    }
  }
  return nullptr;
}

void *alsa_openports(Alsa *x) {
  if (x->reader || !x->seq) return nullptr;
  for (PortData *pd : *x->ports)
    if (pd->kel->p_enabled) subscribe(x, pd, true);
  x->running->store(1);
  x->reader = new std::thread(read_input, x);
  return nullptr;
}

void *alsa_portenable(Alsa *x, t_sysmidi_port *port, t_atom_long previous) {
  auto *pd = (PortData *)port->p_driverdata;
  if (pd && x->reader && (previous != 0) != (port->p_enabled != 0)) subscribe(x, pd, port->p_enabled != 0);
  return nullptr;
}

void *alsa_setupdialog(Alsa *x) {
  for (PortData *pd : *x->ports)
    post("midi_mme: %s %s (%d:%d)", pd->input ? "input" : "output", pd->kel->p_name->s_name, pd->client, pd->port);
  return nullptr;
}

// A dynamic port is a port of the driver's own that other sequencer clients connect to.
void *alsa_create(Alsa *x, t_symbol *s, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM || !x->seq) return nullptr;
  const bool input = s == gensym("createinport");
  const unsigned caps = input ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                              : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  const int own = snd_seq_create_simple_port(x->seq, argv[0].a_w.w_sym->s_name, caps,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (own < 0) return nullptr;
  if (PortData *pd = add_port(x, argv[0].a_w.w_sym->s_name, input, x->client, own, true)) pd->own = own;
  else snd_seq_delete_simple_port(x->seq, own);
  return nullptr;
}

void *alsa_delete(Alsa *x, t_sysmidi_port *port, t_atom_long, t_atom_long *result) {
  auto *pd = (PortData *)port->p_driverdata;
  if (!pd || !pd->dynamic) return nullptr;
  {
    std::lock_guard<std::mutex> g(*x->lock);
    for (size_t i = 0; i < x->ports->size(); i++)
      if ((*x->ports)[i] == pd) x->ports->erase(x->ports->begin() + (std::ptrdiff_t)i);
  }
  snd_seq_delete_simple_port(x->seq, pd->own);
  if (pd->encoder) snd_midi_event_free(pd->encoder);
  port->p_driverdata = nullptr;
  delete pd;
  *result = 1;
  return nullptr;
}

void *alsa_stop(Alsa *x) {
  if (x->reader) {
    x->running->store(0);
    x->reader->join();
    delete x->reader;
    x->reader = nullptr;
  }
  return nullptr;
}

void *alsa_free(Alsa *x) {
  alsa_stop(x);
  for (PortData *pd : *x->ports) {
    if (pd->encoder) snd_midi_event_free(pd->encoder);
    delete pd;
  }
  if (x->seq) snd_seq_close(x->seq);
  // The library keeps the configuration it read for the open in a cache of its own. The
  // driver is its one user in the program and is unloaded after this, taking the library
  // with it: the cache is freed first, or it would be lost.
  snd_config_update_free_global();
  delete x->ports;
  delete x->lock;
  delete x->running;
  return nullptr;
}

void *alsa_new(void) {
  auto *x = (Alsa *)newobject(alsa_class);
  if (!x) return nullptr;
  x->d.d_name = gensym("midi_mme");
  x->d.d_ready = 0;
  x->d.d_send = alsa_send;
  x->d.d_inputhook = nullptr;
  x->seq = nullptr;
  x->client = -1;
  x->inport = -1;
  x->lock = new std::mutex;
  x->ports = new std::vector<PortData *>;
  x->reader = nullptr;
  x->running = new std::atomic<int>(0);
  return x;
}

}  // namespace

extern "C" int alsa_main(void) __asm__("main");
extern "C" int alsa_main(void) {
  setup(&alsa_class, (method)alsa_new, (method)alsa_free, (short)sizeof(Alsa), nullptr, 0);
  addmess((method)alsa_info, "mididriverinfo", A_CANT, 0);
  addmess((method)alsa_setup, "setup", A_CANT, 0);
  addmess((method)alsa_openports, "openports", A_CANT, 0);
  addmess((method)alsa_portenable, "portenable", A_CANT, 0);
  addmess((method)alsa_setupdialog, "setupdialog", A_CANT, 0);
  addmess((method)alsa_create, "createinport", A_GIMME, 0);
  addmess((method)alsa_create, "createoutport", A_GIMME, 0);
  addmess((method)alsa_delete, "deleteinport", A_CANT, 0);
  addmess((method)alsa_delete, "deleteoutport", A_CANT, 0);
  addmess((method)alsa_stop, "stop", A_CANT, 0);
  return 0;
}
