// Geometry chunks: a primitive with a matrix of float32 vertices, registered under a name of
// its own so a GL object can send it on as a geometry matrix.
#include "zeklib_internal.h"

extern "C" {

t_zek_glchunk *zek_glchunk_grid_new(t_symbol *prim, t_atom_long planes, t_atom_long width, t_atom_long height) {
  t_zek_matrix_info info{};
  info.type = _sym_float32;
  info.planecount = (int32_t)planes;
  info.dimcount = 2;
  info.dim[0] = (int32_t)width;
  info.dim[1] = (int32_t)height;
  void *m = zek_matrix_new(&info);
  if (!m) return nullptr;
  t_symbol *name = zek_symbol_unique();
  if (!zek_object_register(m, name)) return nullptr;
  auto *chunk = (t_zek_glchunk *)zek_getbytes(sizeof(t_zek_glchunk));
  if (!chunk) {
    zek_object_free(m);
    return nullptr;
  }
  chunk->prim = prim;
  chunk->m_vertex = m;
  chunk->m_vertexname = name;
  return chunk;
}

void zek_glchunk_delete(t_zek_glchunk *chunk) {
  if (!chunk) return;
  if (chunk->m_vertex) zek_object_free(chunk->m_vertex);
  zek_freebytes(chunk, sizeof(t_zek_glchunk));
}

}  // extern "C"
