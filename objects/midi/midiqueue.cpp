// The MIDI input queue: a ring buffer that driver threads write with sysmidi_enqbigpacket and
// the scheduler's tick reads one record per pass. A record names its port by id, so a record
// of a port deleted meanwhile is dropped instead of reaching freed memory.
#include <atomic>
#include <cstring>

#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"

namespace {

constexpr t_atom_long kBufferSize = 150300;
constexpr t_atom_long kWrapLimit = 150000;
constexpr uint8_t kNoStamp = 0x80;

// Record header: port id (32-bit), flags (byte), count (32-bit); then the time stamp (double)
// when flag 0x80 is clear; then the bytes. Fields are copied with memcpy (unaligned).
constexpr t_atom_long kHeader = 4 + 1 + 4;

struct Queue {
  unsigned char *buffer = nullptr;
  t_atom_long write = 0, read = 0;
  // The record last handed out still counts as waiting until the next dequeue: its bytes are
  // being delivered from the buffer.
  t_atom_long handed = 0;
};
Queue queue;
// Writers in progress: the reader skips a pass instead of waiting for the lock.
std::atomic<int> writers{0};

t_atom_long waiting() {
  t_atom_long n = queue.write - queue.read;
  return n < 0 ? n + kWrapLimit : n;
}

}  // namespace

std::recursive_mutex &midi_lock(void) {
  static std::recursive_mutex lock;
  return lock;
}

void midiqueue_init(void) {
  std::lock_guard<std::recursive_mutex> g(midi_lock());
  if (!queue.buffer) queue.buffer = new unsigned char[kBufferSize];
  queue.write = queue.read = queue.handed = 0;
}

void midiqueue_free(void) {
  std::lock_guard<std::recursive_mutex> g(midi_lock());
  delete[] queue.buffer;
  queue = Queue{};
}

extern "C" void sysmidi_enqbigpacket(t_sysmidi_port *port, const unsigned char *data, double timestamp,
                                     t_atom_long count, int16_t notimestamp) {
  // A count from a driver is checked before it sizes a copy.
  if (!port || !data || count <= 0 || count > kWrapLimit - kHeader - 8) return;
  const t_atom_long length = kHeader + count + (notimestamp ? 0 : 8);
  writers.fetch_add(1);
  {
    std::lock_guard<std::recursive_mutex> g(midi_lock());
    if (queue.buffer && midi_isinputport(port)) {
      const t_atom_long free_space = kWrapLimit - waiting() - queue.handed;
      if (length < free_space && queue.write + length <= kBufferSize) {
        unsigned char *at = queue.buffer + queue.write;
        const int32_t id = port->p_id;
        const uint8_t flags = notimestamp ? kNoStamp : 0;
        const int32_t n = count;
        std::memcpy(at, &id, 4);
        std::memcpy(at + 4, &flags, 1);
        std::memcpy(at + 5, &n, 4);
        at += kHeader;
        if (!notimestamp) {
          std::memcpy(at, &timestamp, 8);
          at += 8;
        }
        std::memcpy(at, data, (size_t)count);
        queue.write += length;
        if (queue.write >= kWrapLimit) queue.write = 0;
      }
    }
  }
  writers.fetch_sub(1);
  // The scheduler's tick takes the record: the event timer's thread may be asleep.
  eventtimer_wake();
}

int sysmidi_dequeue(t_sysmidi_port **port, unsigned char **data, double *time, t_atom_long *count) {
  if (writers.load() > 0) return -1;
  std::lock_guard<std::recursive_mutex> g(midi_lock());
  queue.handed = 0;
  midi_freedeadports();
  if (!queue.buffer || waiting() == 0) return -1;
  unsigned char *at = queue.buffer + queue.read;
  int32_t id = 0, n = 0;
  uint8_t flags = 0;
  std::memcpy(&id, at, 4);
  std::memcpy(&flags, at + 4, 1);
  std::memcpy(&n, at + 5, 4);
  at += kHeader;
  if (flags & kNoStamp) {
    clock_getftime(time);
  } else {
    std::memcpy(time, at, 8);
    at += 8;
  }
  const t_atom_long length = (t_atom_long)(at - (queue.buffer + queue.read)) + n;
  queue.read += length;
  if (queue.read >= kWrapLimit) queue.read = 0;
  queue.handed = length;
  *data = at;
  *count = n;
  t_sysmidi_port *p = midi_porttoid((int16_t)id, true);
  *port = p;
  if (kel_verbose) post("got data %ld bytes port %ld", (long)n, (long)id);
  if (p) {
    // The hook sees the record it is called for.
    p->p_recdata = at;
    p->p_reclength = n;
    auto *d = (t_sysmidi_driver *)p->p_driver;
    if (d && d->d_inputhook) d->d_inputhook(&d->d_ob, p);
  }
  return 0;
}

int midiqueue_takeone(double now) {
  t_sysmidi_port *port = nullptr;
  unsigned char *data = nullptr;
  double stamp = 0;
  t_atom_long count = 0;
  if (sysmidi_dequeue(&port, &data, &stamp, &count)) return 0;
  if (stamp < now - 1000.0) stamp = now;
  sched_midiinput(stamp, count, data, port);
  return 1;
}
