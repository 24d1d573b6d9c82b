// The renderer of zek.gl.render: its record and the pieces its files share.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "kel/kel.h"
#include "zeklib.h"

enum {
  RENDER_BUILT = 1,
  RENDER_MATRIX = 2,
  RENDER_WINDOW = 4,
  RENDER_PWINDOW = 8,
  RENDER_BLOCKED = 16,
};

struct t_zek_render {
  t_object ob;
  t_zek_ob3d *ob3d;
  t_symbol *drawto;
  void *dest;
  int32_t flags;
  t_zek_glctx *context;
  int16_t rect[4];  // top, left, bottom, right
  int32_t swapcount;
  t_atom_long sync;
  void *texlist;
  void *curtex;
  t_symbol *prim;
  uint16_t destw, desth;
  t_atom_long geom_rows;
  float erase_color[4];
  t_atom_long verbose;
  t_symbol *group;
  int32_t report_missing;
};

struct t_render_syms {
  t_symbol *zek_render, *zek_matrix, *zek_window, *zek_pwindow, *zek_texelem, *zek_linklist;
  t_symbol *dest_dim, *render_ptr, *dest_changed, *dest_closing, *draw, *setup, *bind, *freeze, *thaw;
  t_symbol *methodall, *make_current, *swap, *closing, *get_gl_context, *get_gl_context_rect, *is_wind_vis;
  t_symbol *modified, *block, *unblock, *rebuild, *mouseout, *init, *bang, *test, *color, *axes, *getinfo;
  t_symbol *getdata, *tri_grid, *quad_grid, *lighting_enable, *auto_material, *findfirst, *append;
  t_symbol *get_mouse_info, *mouse, *screen_to_world, *do_ob3d_ui;
};
extern t_render_syms rsym;

t_max_err render_draw_begin(t_zek_render *x);
void render_draw_end(t_zek_render *x);
// Makes sure the renderer is built: builds on drawto and tells "init" when that succeeds.
t_max_err render_ensure_built(t_zek_render *x);
void render_make_current(t_zek_render *x);
void render_textures(t_zek_render *x, t_symbol *msg);

void render_draw_register(t_class *c);
void render_texture_register(t_class *c);
void render_geometry_register(t_class *c);
void texelem_class_init(void);
// The key of a texture: the destination's name followed by the texture's.
t_symbol *render_texture_key(t_zek_render *x, t_symbol *name);
void *render_texture_find(t_zek_render *x, t_symbol *key);
