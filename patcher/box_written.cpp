// Argument words of boxes read from a document loaded with arguments: the box runs with the
// words substituted, and saving writes back the words as the document had them.
#include <unordered_map>
#include <vector>

#include "kel/kel.h"
#include "kernel/binbuf_internal.h"
#include "kernel/eval_internal.h"
#include "patcher/patcher_internal.h"

namespace {

// The line that made the box, after its receiver: as written and as sent.
struct Written {
  std::vector<t_atom> written, sent;
};
std::unordered_map<const t_box *, Written> kept;

bool dollar(const t_atom &a) { return a.a_type == A_DOLLAR || a.a_type == A_DOLLSYM; }

bool same(const t_atom &a, const t_atom &b) {
  if (a.a_type != b.a_type) return false;
  switch (a.a_type) {
    case A_LONG: return a.a_w.w_long == b.a_w.w_long;
    case A_FLOAT: return a.a_w.w_float == b.a_w.w_float;
    case A_SYM: return a.a_w.w_sym == b.a_w.w_sym;
    default: return false;
  }
}

}  // namespace

void box_keepwritten(t_box *b, t_patcher *p) {
  kept.erase(b);
  const t_evalwritten w = eval_written();
  // Only the document line being sent to the box's own patcher made this box.
  if (!p || w.count <= 0 || w.receiver != (void *)p) return;
  kept[b] = Written{{w.written, w.written + w.count}, {w.sent, w.sent + w.count}};
}

void box_forgetwritten(t_box *b) { kept.erase(b); }

void box_restorewritten(t_box *b, t_binbuf *buf, t_atom_long typeoffset, t_atom_long valoffset) {
  auto k = kept.find(b);
  if (k == kept.end()) return;
  // The atoms the box wrote from the cursor on; its own line is the message that follows a
  // receiver word with the selector and length of the line that made it (a font line may come
  // first).
  std::vector<t_atom> atoms;
  t_atom a;
  for (t_atom_long t = typeoffset, v = valoffset; !binbuf_getatom(buf, &t, &v, &a);) atoms.push_back(a);
  const Written &w = k->second;
  size_t line = 0, end = 0;
  for (size_t start = 0; start < atoms.size(); start = end + 1) {
    end = start;
    while (end < atoms.size() && atoms[end].a_type != A_SEMI) end++;
    if (end - start == w.sent.size() + 1 && same(atoms[start + 1], w.sent[0])) {
      line = start + 1;
      break;
    }
  }
  if (!line) return;
  // A word goes back to its argument form only where the box still holds what it stood for:
  // text typed anew since keeps what was typed.
  bool changed = false;
  for (size_t i = 0; i < w.sent.size(); i++) {
    t_atom &out = atoms[line + i];
    if (!dollar(w.written[i]) || !same(out, w.sent[i])) continue;
    out = w.written[i];
    changed = true;
  }
  if (!changed) return;
  binbuf_delete(buf, typeoffset, buf->b_count, valoffset, buf->b_end - buf->b_valoffset);
  binbuf_addatoms(buf, (t_atom_long)atoms.size(), atoms.data(), 1, 0);
}
