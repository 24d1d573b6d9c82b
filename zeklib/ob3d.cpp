// GL objects: the ob3d record each GL object holds, its standard attributes (destination,
// colour, transform, camera, lighting), the render groups of destinations, and the frame of a
// member's draw (preamble, begin, end).
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/kernel_internal.h"
#include "media/media_internal_gl.h"
#include "zeklib_internal.h"

// Gives GL objects a shared record of drawing state and links the records into one list per
// destination. A class calls zek_ob3d_setup once to say where its instances hold the record
// pointer; each instance then calls zek_ob3d_new and, when it goes, zek_ob3d_free. Attribute
// messages read and write the record through a table of offsets, and changing drawto moves it to
// another list. The preamble sets viewport, projection and camera, while the draw message wraps
// the object's own "ob3d_draw" between ob3d_draw_begin and ob3d_draw_end.
struct zek_ob3d {
  void *zekob;
  t_symbol *drawto;
  t_symbol *group;
  // Link in the group's list, changed only under groups_mutex.
  t_zek_ob3d *next;
  // A remembered renderer: joining a group clears it, and zek_ob3d_set_context checks that it is
  // still a valid object before using it.
  void *renderer;
  void *outlet;  // where a chunk goes instead of being drawn
  t_atom_long flags;
  // Zero until a "dest_dim" message arrives; the preamble then counts each as 1.
  int32_t dest_w, dest_h;
  // Whole-number attributes must be t_atom_long, because field_get and field_set step through
  // K_LONG fields in that type.
  t_atom_long automatic, enable, ui, dirty, lighting_enable, auto_material, axes, matrixoutput;
  t_atom_long depth_enable, blend_enable, ortho;
  // rotate holds the angle in degrees first, then the axis.
  float color[4], position[3], rotate[4], scale[3];
  float camera[3], lookat[3], up[3];
  float lens_angle, near_clip, far_clip;
};

namespace {

// Guards both tables below and the list links. It isn't recursive, so no function may call another
// that takes it while holding it.
std::mutex groups_mutex;
std::unordered_map<t_symbol *, t_zek_ob3d *> &groups() {
  static auto *m = new std::unordered_map<t_symbol *, t_zek_ob3d *>;
  return *m;
}
// For each class set up, the byte offset in its instances of the pointer to their record.
std::unordered_map<t_class *, t_atom_long> &offsets() {
  static auto *m = new std::unordered_map<t_class *, t_atom_long>;
  return *m;
}

// The record whose draw is running on this thread, or null outside a draw.
thread_local t_zek_ob3d *drawing = nullptr;

// Destination "out" becomes group "zek_r3nd3r_out"; an empty or null name means no group.
t_symbol *group_of(t_symbol *name) {
  if (!name || name == _sym_nothing) return _sym_nothing;
  return gensym((std::string("zek_r3nd3r_") + name->s_name).c_str());
}

void group_leave(t_zek_ob3d *ob) {
  if (!ob->group || ob->group == _sym_nothing) return;
  std::lock_guard<std::mutex> lock(groups_mutex);
  auto it = groups().find(ob->group);
  if (it != groups().end()) {
    // Walking the address of each link lets the head be unlinked like the others. A group left
    // empty is dropped from the table.
    t_zek_ob3d **at = &it->second;
    while (*at && *at != ob) at = &(*at)->next;
    if (*at) *at = ob->next;
    if (!it->second) groups().erase(it);
  }
  ob->next = nullptr;
  ob->group = _sym_nothing;
}

void group_join(t_zek_ob3d *ob, t_symbol *name) {
  // Leaves the old group before taking the lock, as group_leave takes the same one. A record is
  // thus in one list at most, which its single next link requires.
  group_leave(ob);
  ob->drawto = name ? name : _sym_nothing;
  ob->group = group_of(ob->drawto);
  ob->renderer = nullptr;
  // The renderer it joins tells it its destination before the first draw.
  ob->dirty = 1;
  if (ob->group == _sym_nothing) return;
  std::lock_guard<std::mutex> lock(groups_mutex);
  // A new group starts with a null head, so the walk stops there at once. Appending at the tail
  // keeps the list in joining order.
  t_zek_ob3d **at = &groups()[ob->group];
  while (*at) at = &(*at)->next;
  *at = ob;
}

// The standard attributes, kept in the record: name, type, count, place.
enum Kind { K_LONG, K_FLOAT, K_SYM };
// Describes one attribute; count is its number of consecutive values, from the byte offset on.
struct Field {
  const char *name;
  Kind kind;
  int count;
  size_t offset;
};
const Field fields[] = {
    {"drawto", K_SYM, 1, offsetof(zek_ob3d, drawto)},
    {"automatic", K_LONG, 1, offsetof(zek_ob3d, automatic)},
    {"enable", K_LONG, 1, offsetof(zek_ob3d, enable)},
    {"ui", K_LONG, 1, offsetof(zek_ob3d, ui)},
    {"lighting_enable", K_LONG, 1, offsetof(zek_ob3d, lighting_enable)},
    {"auto_material", K_LONG, 1, offsetof(zek_ob3d, auto_material)},
    {"axes", K_LONG, 1, offsetof(zek_ob3d, axes)},
    {"matrixoutput", K_LONG, 1, offsetof(zek_ob3d, matrixoutput)},
    {"depth_enable", K_LONG, 1, offsetof(zek_ob3d, depth_enable)},
    {"blend_enable", K_LONG, 1, offsetof(zek_ob3d, blend_enable)},
    {"ortho", K_LONG, 1, offsetof(zek_ob3d, ortho)},
    {"color", K_FLOAT, 4, offsetof(zek_ob3d, color)},
    {"position", K_FLOAT, 3, offsetof(zek_ob3d, position)},
    {"rotate", K_FLOAT, 4, offsetof(zek_ob3d, rotate)},
    {"scale", K_FLOAT, 3, offsetof(zek_ob3d, scale)},
    {"camera", K_FLOAT, 3, offsetof(zek_ob3d, camera)},
    {"lookat", K_FLOAT, 3, offsetof(zek_ob3d, lookat)},
    {"up", K_FLOAT, 3, offsetof(zek_ob3d, up)},
    {"lens_angle", K_FLOAT, 1, offsetof(zek_ob3d, lens_angle)},
    {"near_clip", K_FLOAT, 1, offsetof(zek_ob3d, near_clip)},
    {"far_clip", K_FLOAT, 1, offsetof(zek_ob3d, far_clip)},
};

// Finds the table entry by the attribute's name, so one getter and one setter serve the whole
// table.
const Field *field_of(void *attr) {
  auto *name = (t_symbol *)object_method(attr, _sym_getname);
  if (!name) return nullptr;
  for (const Field &f : fields)
    if (!std::strcmp(f.name, name->s_name)) return &f;
  return nullptr;
}

t_max_err field_get(void *x, void *attr, t_atom_long *ac, t_atom **av) {
  t_zek_ob3d *ob = zek_ob3d_get(x);
  const Field *f = field_of(attr);
  if (!ob || !f || !ac || !av) return KEL_ERR_GENERIC;
  // With no array given, one is allocated here and handed to the caller. A given array must hold
  // the whole attribute: 3 atoms for color, which needs 4, is an error.
  if (!*ac || !*av) {
    *av = (t_atom *)kel_getbytes(sizeof(t_atom) * (size_t)f->count);
    if (!*av) return -4;
  } else if (*ac < f->count) {
    return KEL_ERR_GENERIC;
  }
  *ac = f->count;
  char *at = (char *)ob + f->offset;
  for (int i = 0; i < f->count; i++) {
    if (f->kind == K_LONG) atom_setlong(*av + i, ((t_atom_long *)at)[i]);
    else if (f->kind == K_FLOAT) atom_setfloat(*av + i, ((float *)at)[i]);
    else atom_setsym(*av + i, ((t_symbol **)at)[i]);
  }
  return KEL_ERR_NONE;
}

t_max_err field_set(void *x, void *attr, t_atom_long ac, t_atom *av) {
  t_zek_ob3d *ob = zek_ob3d_get(x);
  const Field *f = field_of(attr);
  if (!ob || !f) return KEL_ERR_GENERIC;
  char *at = (char *)ob + f->offset;
  if (f->kind == K_SYM) {
    t_symbol *s = ac > 0 ? atom_getsym(av) : _sym_nothing;
    // drawto can't just be stored: the record has to change lists too, and forget its renderer.
    if (at == (char *)&ob->drawto) {
      group_join(ob, s);
    } else {
      *(t_symbol **)at = s;
    }
    return KEL_ERR_NONE;
  }
  // Missing values leave the rest as they were, and extra ones are ignored: position with the
  // single value 5 changes x only.
  for (int i = 0; i < f->count && i < ac; i++) {
    if (f->kind == K_LONG) ((t_atom_long *)at)[i] = atom_getlong(av + i);
    else ((float *)at)[i] = (float)atom_getfloat(av + i);
  }
  return KEL_ERR_NONE;
}

// Messages every GL object answers.
void *ob3d_msg_draw(void *x, void *renderer) {
  t_zek_ob3d *ob = zek_ob3d_get(x);
  if (!ob) return (void *)(intptr_t)ZEK_ERR_GENERIC;
  if (renderer) ob->renderer = renderer;
  method m = zgetfn(x, gensym("ob3d_draw"));
  // The outer record is kept and put back, so a draw started inside another draw doesn't lose it.
  t_zek_ob3d *previous = drawing;
  drawing = ob;
  ob3d_draw_begin(ob, 0);
  // An object without "ob3d_draw" draws nothing, but begin and end still run as a pair.
  void *r = m ? m(x) : nullptr;
  ob3d_draw_end(ob, 0);
  drawing = previous;
  return r;
}

void *ob3d_msg_dest_dim(void *x, intptr_t ac, t_atom *av) {
  t_zek_ob3d *ob = zek_ob3d_get(x);
  if (ob && ac >= 2 && av) {
    ob->dest_w = (int32_t)atom_getlong(av);
    ob->dest_h = (int32_t)atom_getlong(av + 1);
  }
  return nullptr;
}

void *ob3d_msg_render_ptr(void *x, void *renderer) {
  if (t_zek_ob3d *ob = zek_ob3d_get(x)) ob->renderer = renderer;
  return nullptr;
}

// Window coordinates (x, y, depth) to world coordinates, through the matrices now in force.
void *ob3d_msg_screen_to_world(void *, const float *src, float *dst) {
  if (!src || !dst) return (void *)(intptr_t)ZEK_ERR_GENERIC;
  t_sketch_gl *gl = sketch_gl();
  double model[16], proj[16], wx = 0, wy = 0, wz = 0;
  GLint view[4];
  // The answer depends on when this is asked: the matrices and viewport are whatever GL holds at
  // that moment. On failure dst is left untouched.
  gl->GetDoublev(GL_MODELVIEW_MATRIX, model);
  gl->GetDoublev(GL_PROJECTION_MATRIX, proj);
  gl->GetIntegerv(GL_VIEWPORT, view);
  if (!sketch_glu_unproject(src[0], src[1], src[2], model, proj, view, &wx, &wy, &wz))
    return (void *)(intptr_t)ZEK_ERR_GENERIC;
  dst[0] = (float)wx, dst[1] = (float)wy, dst[2] = (float)wz;
  return nullptr;
}

}  // namespace

extern "C" {

// Gives null for an invalid object, for a class never set up, and after zek_ob3d_free has cleared
// the pointer.
t_zek_ob3d *zek_ob3d_get(void *x) {
  if (!x || !object_isvalid(x)) return nullptr;
  t_class *c = object_class(x);
  t_atom_long offset;
  {
    std::lock_guard<std::mutex> lock(groups_mutex);
    auto it = offsets().find(c);
    if (it == offsets().end()) return nullptr;
    offset = it->second;
  }
  return *(t_zek_ob3d **)((char *)x + offset);
}

t_max_err zek_ob3d_setup(void *cv, t_atom_long oboffset, t_atom_long flags) {
  auto *c = (t_class *)cv;
  // The pointer must lie past the object header and fit wholly inside the instance, or later
  // writes through the offset would damage other memory.
  if (!c || oboffset < (t_atom_long)sizeof(t_object) || oboffset + (t_atom_long)sizeof(void *) > c->c_size)
    return ZEK_ERR_GENERIC;
  {
    std::lock_guard<std::mutex> lock(groups_mutex);
    offsets()[c] = oboffset;
  }
  for (const Field &f : fields) {
    // A renderer keeps a destination of its own.
    if ((flags & ZEK_OB3D_RENDERER) && !std::strcmp(f.name, "drawto")) continue;
    t_symbol *type = f.kind == K_LONG ? _sym_long : f.kind == K_FLOAT ? _sym_float32 : _sym_symbol;
    void *attr = attribute_new(f.name, type, ZEK_ATTR_FLAGS, (method)field_get, (method)field_set);
    if (attr) class_addattr(c, (t_object *)attr);
  }
  class_addmethod(c, (method)ob3d_msg_draw, "draw", A_CANT, 0);
  class_addmethod(c, (method)ob3d_msg_dest_dim, "dest_dim", A_CANT, 0);
  class_addmethod(c, (method)ob3d_msg_render_ptr, "render_ptr", A_CANT, 0);
  class_addmethod(c, (method)ob3d_msg_screen_to_world, "screen_to_world", A_CANT, 0);
  return KEL_ERR_NONE;
}

t_zek_ob3d *zek_ob3d_new(void *x, t_symbol *dest_name) {
  if (!x) return nullptr;
  t_class *c = object_class(x);
  t_atom_long offset;
  {
    std::lock_guard<std::mutex> lock(groups_mutex);
    auto it = offsets().find(c);
    if (it == offsets().end()) return nullptr;
    offset = it->second;
  }
  // Value-initialised, so whatever isn't set below starts at zero: no outlet, no size, no
  // rotation, lookat at the origin.
  auto *ob = new t_zek_ob3d{};
  ob->zekob = x;
  ob->group = _sym_nothing;
  ob->automatic = ob->enable = 1;
  ob->auto_material = 1;
  ob->depth_enable = 0;
  for (int i = 0; i < 4; i++) ob->color[i] = 1;
  ob->scale[0] = ob->scale[1] = ob->scale[2] = 1;
  // The camera stands at z 2 looking at the origin, with y up.
  ob->camera[2] = 2;
  ob->up[1] = 1;
  ob->lens_angle = 45;
  ob->near_clip = 0.1f;
  ob->far_clip = 100;
  *(t_zek_ob3d **)((char *)x + offset) = ob;
  group_join(ob, dest_name);
  return ob;
}

void zek_ob3d_free(void *x) {
  t_zek_ob3d *ob = zek_ob3d_get(x);
  if (!ob) return;
  // Must come before the delete, or the group's list would keep a pointer to freed memory.
  group_leave(ob);
  if (drawing == ob) drawing = nullptr;
  t_atom_long offset = 0;
  {
    std::lock_guard<std::mutex> lock(groups_mutex);
    offset = offsets()[object_class(x)];
  }
  *(t_zek_ob3d **)((char *)x + offset) = nullptr;
  delete ob;
}

t_max_err zek_ob3d_set_context(void *x) {
  t_zek_ob3d *ob = zek_ob3d_get(x);
  if (!ob) return ZEK_ERR_GENERIC;
  void *r = ob->renderer;
  if (r && !object_isvalid(r)) r = ob->renderer = nullptr;
  // Before its first draw a member finds the renderer among those attached to its destination.
  if (!r) r = ob->renderer = zek_renderer_of(ob->drawto);
  if (!r) return ZEK_ERR_GENERIC;
  // Passes on the renderer's own answer to "setup".
  return (t_max_err)(intptr_t)object_method(r, gensym("setup"));
}

// Sends the name of the chunk's vertex matrix out of the outlet rather than drawing it; without an
// outlet or a name it fails.
t_max_err zek_ob3d_draw_chunk(t_zek_ob3d *ob, void *chunkv) {
  auto *chunk = (t_zek_glchunk *)chunkv;
  if (!ob || !chunk || !chunk->m_vertexname || !ob->outlet) return ZEK_ERR_GENERIC;
  t_atom a;
  atom_setsym(&a, chunk->m_vertexname);
  outlet_anything((t_outlet *)ob->outlet, gensym("zek_matrix"), 1, &a);
  return KEL_ERR_NONE;
}

void *zek_gl_current_ob3d_get(t_atom_long) { return drawing; }

void ob3d_draw_preamble(t_zek_ob3d *ob) {
  if (!ob) return;
  t_sketch_gl *gl = sketch_gl();
  const int32_t w = ob->dest_w > 0 ? ob->dest_w : 1, h = ob->dest_h > 0 ? ob->dest_h : 1;
  const double aspect = (double)w / (double)h;
  gl->Viewport(0, 0, w, h);
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  if (ob->ortho == 2) {
    // The square -1..1 fills the destination whatever its shape.
    gl->Ortho(-1, 1, -1, 1, -ob->far_clip, ob->far_clip);
  } else if (ob->ortho == 1) {
    const double dx = ob->camera[0] - ob->lookat[0], dy = ob->camera[1] - ob->lookat[1],
                 dz = ob->camera[2] - ob->lookat[2];
    // Half the height that the perspective view would show at the lookat point. With the defaults,
    // distance 2 and 45 degrees, that is 2 * tan(22.5 degrees), about 0.83, so switching
    // projection keeps objects there the same size.
    const double half = std::sqrt(dx * dx + dy * dy + dz * dz) * std::tan(ob->lens_angle * M_PI / 360.0);
    gl->Ortho(-half * aspect, half * aspect, -half, half, ob->near_clip, ob->far_clip);
  } else {
    sketch_glu_perspective(ob->lens_angle, aspect, ob->near_clip, ob->far_clip);
  }
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  // Mode 2 ignores the camera, and its modelview stays the identity.
  if (ob->ortho != 2)
    sketch_glu_lookat(ob->camera[0], ob->camera[1], ob->camera[2], ob->lookat[0], ob->lookat[1], ob->lookat[2],
                      ob->up[0], ob->up[1], ob->up[2]);
  if (ob->depth_enable) gl->Enable(GL_DEPTH_TEST); else gl->Disable(GL_DEPTH_TEST);
  if (ob->lighting_enable) {
    // The fourth component 0 makes this a directional light. GL transforms it by the current
    // modelview, so it has to be set after the camera to stay fixed in the world.
    const GLfloat pos[4] = {0, 0, 2, 0}, diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    gl->Lightfv(GL_LIGHT0, GL_POSITION, pos);
    gl->Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl->Lightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    gl->Enable(GL_LIGHT0);
  }
}

void ob3d_draw_begin(t_zek_ob3d *ob, t_atom_long) {
  if (!ob) return;
  t_sketch_gl *gl = sketch_gl();
  // Attributes and matrices live on separate GL stacks, so both are pushed here and both popped in
  // ob3d_draw_end.
  gl->PushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_TEXTURE_BIT);
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  // GL applies the last call to vertices first: scale, then rotate, then move. With scale 2 and
  // position 3 on x, a vertex at 1 lands at 5.
  gl->Translatef(ob->position[0], ob->position[1], ob->position[2]);
  if (ob->rotate[0] != 0) gl->Rotatef(ob->rotate[0], ob->rotate[1], ob->rotate[2], ob->rotate[3]);
  gl->Scalef(ob->scale[0], ob->scale[1], ob->scale[2]);
  gl->Color4fv(ob->color);
  if (ob->depth_enable) gl->Enable(GL_DEPTH_TEST); else gl->Disable(GL_DEPTH_TEST);
  if (ob->blend_enable) {
    gl->Enable(GL_BLEND);
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    gl->Disable(GL_BLEND);
  }
  if (ob->lighting_enable) {
    gl->Enable(GL_LIGHTING);
    gl->Enable(GL_LIGHT0);
    if (ob->auto_material) {
      // Lets the colour set above act as the lit material as well.
      gl->ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      gl->Enable(GL_COLOR_MATERIAL);
    }
  } else {
    gl->Disable(GL_LIGHTING);
  }
}

void ob3d_draw_end(t_zek_ob3d *ob, t_atom_long) {
  if (!ob) return;
  t_sketch_gl *gl = sketch_gl();
  // The draw may have left another matrix mode selected, and the pop must hit the modelview stack.
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
  gl->PopAttrib();
}

t_zek_ob3d *ob3d_next_get(t_zek_ob3d *ob) { return ob ? ob->next : nullptr; }
void *ob3d_zekob_get(t_zek_ob3d *ob) { return ob ? ob->zekob : nullptr; }
t_atom_long ob3d_auto_get(t_zek_ob3d *ob) { return ob ? ob->automatic : 0; }
t_atom_long ob3d_enable_get(t_zek_ob3d *ob) { return ob ? ob->enable : 0; }
t_atom_long ob3d_ui_get(t_zek_ob3d *ob) { return ob ? ob->ui : 0; }
t_atom_long ob3d_dirty_get(t_zek_ob3d *ob) { return ob ? ob->dirty : 0; }
void ob3d_dirty_set(t_zek_ob3d *ob, t_atom_long v) {
  if (ob) ob->dirty = v;
}

// Takes the group's symbol, as group_of builds it, not the destination's name. Callers go on from
// the first record with ob3d_next_get.
t_zek_ob3d *zek_ob3d_group_first(t_symbol *group) {
  if (!group) return nullptr;
  std::lock_guard<std::mutex> lock(groups_mutex);
  auto it = groups().find(group);
  return it == groups().end() ? nullptr : it->second;
}

}  // extern "C"

// Sets where zek_ob3d_draw_chunk sends; null makes that call fail again.
void zek_ob3d_outlet_set(void *x, void *outlet) {
  if (t_zek_ob3d *ob = zek_ob3d_get(x)) ob->outlet = outlet;
}
