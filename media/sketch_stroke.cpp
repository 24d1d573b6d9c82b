// Strokes: paths given point by point and drawn in one go, every parameter of a point following
// a clamped uniform B-spline through the stored values. The sketch's stroke messages, the two
// stroke classes, the sampling and the drawing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "media/media_internal_gl.h"

namespace {

// Samples per span, and samples per stroke: beyond these a stroke is refused rather than
// drawn, so the arithmetic of the sizes can never wrap.
constexpr int32_t kMaxSegments = 65536;
// The limit holds for each parameter. At the maximum of 65536 segments, 255 spans need 255 * 65537
// = 16711935 samples and pass, while 256 need 16777472 and are refused.
constexpr size_t kMaxSamples = size_t(1) << 24;

// One value for each parameter of a stroke, at a single point. The structure owns the array, and
// count is its length.
struct t_stroke_vector {
  int32_t flags;
  int32_t count;
  double *values;
};

// Both parts come zeroed, so a parameter nobody sets reads as 0. Returns null, with nothing left
// allocated, when either allocation fails.
t_stroke_vector *vector_new(int32_t n) {
  auto *v = (t_stroke_vector *)calloc(1, sizeof(t_stroke_vector));
  if (!v) return nullptr;
  v->count = n;
  v->values = (double *)calloc((size_t)n, sizeof(double));
  if (!v->values) {
    free(v);
    return nullptr;
  }
  return v;
}
void vector_free(t_stroke_vector *v) {
  if (!v) return;
  free(v->values);
  free(v);
}
// A deep copy: stored points keep their values when the stroke's current values change later.
t_stroke_vector *vector_copy(const t_stroke_vector *src) {
  t_stroke_vector *v = vector_new(src->count);
  if (!v) return nullptr;
  v->flags = src->flags;
  std::memcpy(v->values, src->values, sizeof(double) * (size_t)src->count);
  return v;
}

enum { kLine = 0, kBasic2d = 1 };
// Bits of the stroke's flags. The closed bit is also kept in the point list, because sampling sees
// that list and not the stroke.
enum { kClosed = 1, kOutline = 2, kOutColor = 4 };

}  // namespace

// What the sampling needs: orders holds nparams entries, and points one vector for each stored
// point. An order of 0 or less means the parameter is constant and is taken from the first point.
struct t_sketch_pointlist {
  int32_t flags;
  int32_t nparams;
  int32_t *orders;
  t_linklist *points;  // of t_stroke_vector
};

namespace {

// The object header must stay first, as the object system handles the structure through it.
// current collects the values for the next point, and npoints follows the number of vectors in
// pl->points.
struct t_stroke {
  t_object ob;
  int32_t flags;
  int32_t npoints;
  int32_t segments;
  t_sketch_pointlist *pl;
  t_stroke_vector *current;
  int32_t kind;
};

// Filled in by sketch_stroke_classes_init; the constructors need them.
t_class *stroke_line_class = nullptr, *stroke_basic2d_class = nullptr;

// Parameters by class.
constexpr int L_X = 0, L_Y = 1, L_Z = 2, L_R = 3, L_G = 4, L_B = 5, L_A = 6, L_COUNT = 7;
// Each colour is four neighbouring indexes in the order red, green, blue, alpha. The parameter and
// drawing code add 0 to 3 to the first one, so the groups must stay contiguous.
constexpr int B_X = 0, B_Y = 1, B_R = 2, B_G = 3, B_B = 4, B_A = 5, B_OR = 6, B_OG = 7, B_OB = 8, B_OA = 9,
              B_WIDTH = 10, B_TEX = 11, B_COUNT = 12;

// Also accepts a half-built list from a failed stroke_new. The vectors are plain memory and not
// objects, so they are freed one by one before the list goes.
void pointlist_free(t_sketch_pointlist *pl) {
  if (!pl) return;
  if (pl->points) {
    t_atom_long n = linklist_getsize(pl->points);
    for (t_atom_long i = 0; i < n; ++i) vector_free((t_stroke_vector *)linklist_getindex(pl->points, i));
    linklist_chuck(pl->points);
  }
  free(pl->orders);
  free(pl);
}

void *stroke_new(t_class *c, int32_t kind) {
  auto *x = (t_stroke *)object_alloc(c);
  if (!x) return nullptr;
  const int32_t n = kind == kLine ? L_COUNT : B_COUNT;
  x->kind = kind;
  x->segments = 20;
  // A flat stroke starts with its outline on.
  x->flags = kind == kBasic2d ? kOutline : 0;
  x->pl = (t_sketch_pointlist *)calloc(1, sizeof(t_sketch_pointlist));
  x->current = vector_new(n);
  if (x->pl) {
    x->pl->nparams = n;
    x->pl->orders = (int32_t *)malloc(sizeof(int32_t) * (size_t)n);
    x->pl->points = linklist_new();
  }
  if (!x->pl || !x->pl->orders || !x->pl->points || !x->current) {
    // Freeing the object runs stroke_free, which copes with the parts that are still null.
    freeobject(x);
    return nullptr;
  }
  // Every parameter begins constant; just the coordinates are splined from the start, with order
  // 3, a cubic in sketch_spline_eval. Other parameters join through spline_group.
  for (int32_t i = 0; i < n; ++i) x->pl->orders[i] = -1;
  double *v = x->current->values;
  if (kind == kLine) {
    x->pl->orders[L_X] = x->pl->orders[L_Y] = x->pl->orders[L_Z] = 3;
    v[L_A] = 1;
  } else {
    x->pl->orders[B_X] = x->pl->orders[B_Y] = 3;
    v[B_A] = 1;
    v[B_OA] = 1;
    // Thin but not zero, so a stroke without a scale still has a body.
    v[B_WIDTH] = 0.001;
  }
  return x;
}
void *stroke_line_new(t_symbol *, long, t_atom *) { return stroke_new(stroke_line_class, kLine); }
void *stroke_basic2d_new(t_symbol *, long, t_atom *) { return stroke_new(stroke_basic2d_class, kBasic2d); }

void stroke_free(t_stroke *x) {
  pointlist_free(x->pl);
  x->pl = nullptr;
  vector_free(x->current);
  x->current = nullptr;
}

// Stores a snapshot of all current values, colour and width included, so parameters set before a
// point apply to it.
void *stroke_point(t_stroke *x, t_symbol *, long ac, t_atom *av) {
  const int dims = x->kind == kLine ? 3 : 2;
  // A coordinate left out keeps its previous value. The casts round each one to float precision,
  // old values included.
  for (int i = 0; i < dims; ++i)
    x->current->values[i] = (double)(float)(i < ac ? atom_getfloat(av + i) : x->current->values[i]);
  // If the copy cannot be allocated the point is dropped and npoints stays in step with the list.
  if (t_stroke_vector *copy = vector_copy(x->current)) {
    linklist_append(x->pl->points, copy);
    x->npoints++;
  }
  return nullptr;
}

// Makes a group of parameters splined with the order of parameter 0, once points exist.
void spline_group(t_stroke *x, int first, int count) {
  // A value set before the first point holds for the whole stroke, since a constant parameter is
  // read from that point. Setting it again later makes it vary along the path.
  if (x->npoints <= 0) return;
  for (int i = first; i < first + count; ++i) x->pl->orders[i] = x->pl->orders[0];
}

// The first atom names the parameter and the rest are its values. Unknown names, and messages
// without a leading symbol, change nothing.
void *stroke_param(t_stroke *x, t_symbol *, long ac, t_atom *av) {
  if (ac <= 0 || av->a_type != A_SYM) return nullptr;
  t_symbol *name = atom_getsym(av);
  double *v = x->current->values;
  const bool line = x->kind == kLine;
  const int color = line ? L_R : B_R;
  if (name == gensym("segments") || name == gensym("slices")) {
    if (ac > 1) x->segments = std::clamp(atom_getlong(av + 1), (t_atom_long)1, (t_atom_long)kMaxSegments);
  } else if (name == gensym("order")) {
    t_atom_long k = ac > 1 ? atom_getlong(av + 1) : x->pl->orders[0];
    // sketch_spline_eval has room for 65 coefficients and needs order + 1 of them, so 64 is the
    // highest order possible.
    k = std::clamp(k, (t_atom_long)1, (t_atom_long)64);
    // Constant parameters keep -1; giving them an order here would make them splined.
    for (int32_t i = 0; i < x->pl->nparams; ++i)
      if (x->pl->orders[i] > 0) x->pl->orders[i] = k;
  } else if (name == gensym("color") || name == gensym("alpha")) {
    const bool alpha_only = name == gensym("alpha");
    bool given = false;
    for (int i = 0; i < 4; ++i) {
      // Maps component i to its atom: color reads atoms 1 to 4, while alpha puts atom 1 into
      // component 3 and skips the others.
      const int src = alpha_only ? (i == 3 ? 1 : -1) : i + 1;
      if (src < 0 || src >= ac) continue;
      v[color + i] = atom_getfloat(av + src);
      given = true;
    }
    // Until outcolor has been used, the outline colour follows the fill.
    if (!line && !(x->flags & kOutColor))
      for (int i = 0; i < 4; ++i) v[B_OR + i] = v[B_R + i];
    if (given) spline_group(x, color, 4);
  } else if (line) {
    // The names below belong to the flat stroke; a line stroke ignores them.
    return nullptr;
  } else if (name == gensym("outcolor")) {
    // Set even when no components follow; from then on the outline keeps its own colour.
    x->flags |= kOutColor;
    bool given = false;
    for (int i = 0; i < 4; ++i)
      if (i + 1 < ac) v[B_OR + i] = atom_getfloat(av + i + 1), given = true;
    if (given) spline_group(x, B_OR, 4);
  } else if (name == gensym("scale")) {
    if (ac > 1) v[B_WIDTH] = atom_getfloat(av + 1), spline_group(x, B_WIDTH, 1);
  } else if (name == gensym("texture")) {
    if (ac > 1) v[B_TEX] = atom_getfloat(av + 1), spline_group(x, B_TEX, 1);
  } else if (name == gensym("closed")) {
    // Takes no argument, and no message clears it. The drawing reads one flag and the sampling the
    // other, so both are set.
    x->flags |= kClosed;
    x->pl->flags |= kClosed;
  } else if (name == gensym("outline")) {
    if (ac > 1) {
      if (atom_getlong(av + 1) != 0) x->flags |= kOutline;
      else x->flags &= ~kOutline;
    }
  }
  return nullptr;
}

// Drawing: the samples of every parameter by index.
struct Samples {
  t_sketch_samples *s;
  // Parameters can have different sample counts: none reads as 0, a constant gives its one value
  // for any i, and an index past the end gives the last sample. One loop can thus index them all
  // by the path's samples.
  double at(int p, int i) const {
    if (s->count[p] == 0) return 0.0;
    if (s->count[p] == 1) return s->values[p][0];
    return s->values[p][std::min(i, s->count[p] - 1)];
  }
  bool splined(int p) const { return s->count[p] > 1; }
};

void draw_line(t_stroke *x, t_sketch_gl *gl) {
  // Null when there are no points, too many samples or too little memory; nothing is drawn then.
  t_sketch_samples *s = sketch_spline_sample(x->pl, x->segments);
  if (!s) return;
  Samples S{s};
  const int n = s->count[L_X];
  gl->Color4f((float)S.at(L_R, 0), (float)S.at(L_G, 0), (float)S.at(L_B, 0), (float)S.at(L_A, 0));
  gl->Begin(GL_LINE_STRIP);
  // A stroke of one point has no samples of its path: the strip is empty.
  const int N = x->npoints < 2 ? 0 : n;
  // Testing red is enough, because spline_group changes the four colour components together.
  const bool colored = x->pl->orders[L_R] > 0;
  for (int i = 0; i < N; ++i) {
    if (colored) gl->Color4f((float)S.at(L_R, i), (float)S.at(L_G, i), (float)S.at(L_B, i), (float)S.at(L_A, i));
    gl->Vertex3f((float)S.at(L_X, i), (float)S.at(L_Y, i), (float)S.at(L_Z, i));
  }
  gl->End();
  sketch_samples_free(s);
}

// Turns the sampled path into a ribbon: for every sample it works out an offset of half the width
// across the path, then draws the fill and, if asked, the outline from the points on both sides.
void draw_basic2d(t_stroke *x, t_sketch_gl *gl) {
  t_sketch_samples *s = sketch_spline_sample(x->pl, x->segments);
  if (!s) return;
  Samples S{s};
  // A ribbon needs a direction: with fewer than two samples nothing is drawn.
  const int N = s->count[B_X];
  if (N < 2) {
    sketch_samples_free(s);
    return;
  }
  const int P = N - 1;
  GLint texturing = 0;
  // Whether texturing is on is asked of GL, not of the stroke, since a texture bound by an earlier
  // message decides it.
  gl->GetIntegerv(GL_TEXTURE_2D, &texturing);
  std::vector<double> ox(N), oy(N);
  double dirx = 1, diry = 0;
  const bool wsplined = S.splined(B_WIDTH);
  for (int j = 0; j < P; ++j) {
    const double dx = S.at(B_X, j + 1) - S.at(B_X, j), dy = S.at(B_Y, j + 1) - S.at(B_Y, j);
    const double len = std::sqrt(dx * dx + dy * dy);
    // A segment without length keeps the last direction. This is normal: neighbouring spans both
    // sample their common knot, so equal samples follow one another there.
    if (len != 0) dirx = dx / len, diry = dy / len;
    // Half the width, turned a quarter from the direction. Going along +x with width 2 gives ox =
    // 0 and oy = 1, so the left side lies at y + 1 and the right one at y - 1.
    const double h = (wsplined ? S.at(B_WIDTH, j) : S.at(B_WIDTH, 0)) / 2;
    ox[j] = h * diry;
    oy[j] = h * dirx;
  }
  // The last sample has no segment after it and borrows the offset of the one before.
  ox[P] = ox[P - 1], oy[P] = oy[P - 1];
  if (wsplined) {
    const double prev = S.at(B_WIDTH, P - 1);
    // The borrowed offset carries the previous width, so it is rescaled: from width 2 to width 1
    // the factor is 0.5. A previous width of 0 gives 0 instead of a division by zero.
    const double f = prev == 0 ? 0 : S.at(B_WIDTH, P) / prev;
    ox[P] *= f, oy[P] *= f;
  }
  const bool outline = x->flags & kOutline, closed = x->flags & kClosed;
  const bool outcolor = x->flags & kOutColor;
  const int oc = outcolor ? B_OR : B_R;  // the outline colour group
  const bool fill_splined = S.splined(B_R);
  const bool out_splined = S.splined(oc);
  auto color = [&](int group, int i) {
    gl->Color4f((float)S.at(group, i), (float)S.at(group + 1, i), (float)S.at(group + 2, i), (float)S.at(group + 3, i));
  };
  auto side = [&](int i, double sx, double sy, bool left) {
    // Across the ribbon the texture runs from 0 on the left to 1 on the right; along it the
    // texture parameter decides.
    if (texturing) gl->TexCoord2f((float)S.at(B_TEX, i), left ? 0.f : 1.f);
    const double x0 = S.at(B_X, i), y0 = S.at(B_Y, i);
    if (left) gl->Vertex3f((float)(x0 - sx), (float)(y0 + sy), 0);
    else gl->Vertex3f((float)(x0 + sx), (float)(y0 - sy), 0);
  };
  // Offsets averaged with those of the sample before (samples 1..P-1, or all but 0).
  auto avg = [&](int i, bool ends_own) {
    if (i == 0 || (ends_own && i == P)) return std::pair<double, double>(ox[i], oy[i]);
    return std::pair<double, double>((ox[i] + ox[i - 1]) / 2, (oy[i] + oy[i - 1]) / 2);
  };
  // With one fill colour, and an outline that needs neither texturing nor its own colour, the
  // ribbon can be one strip and one loop. Otherwise it is drawn segment by segment, so that fill
  // and outline can alternate their colours.
  const bool per_segment = fill_splined || (texturing && outline) || (!texturing && outline && outcolor);
  if (!per_segment) {
    color(B_R, 0);
    gl->Begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= P; ++i) {
      // Averaging the offsets on both sides of a joint smooths the corner, and lets neighbouring
      // segments share their points.
      auto [a, b] = avg(i, true);
      side(i, a, b, true);
      side(i, a, b, false);
    }
    gl->End();
    if (outline) {
      gl->Begin(GL_LINE_LOOP);
      // Goes up the right side and back down the left, so the loop itself closes both ends of the
      // ribbon.
      for (int i = 0; i <= P; ++i) {
        auto [a, b] = avg(i, false);
        side(i, a, b, false);
      }
      for (int i = P; i >= 0; --i) {
        auto [a, b] = avg(i, false);
        side(i, a, b, true);
      }
      gl->End();
    }
  } else {
    for (int j = 0; j < P; ++j) {
      if (!fill_splined) color(B_R, 0);
      gl->Begin(GL_TRIANGLE_STRIP);
      // The colour has to come before the vertices it belongs to; GL blends from sample j to j + 1
      // across the segment.
      if (fill_splined) color(B_R, j);
      side(j, ox[j], oy[j], true);
      side(j, ox[j], oy[j], false);
      if (fill_splined) color(B_R, j + 1);
      side(j + 1, ox[j + 1], oy[j + 1], true);
      side(j + 1, ox[j + 1], oy[j + 1], false);
      gl->End();
      if (outline) {
        if (!out_splined) color(oc, 0);
        // The line across the start, for open strokes; its counterpart at the end follows after
        // the loop.
        if (j == 0 && !closed) {
          color(oc, 0);
          gl->Begin(GL_LINES);
          side(0, ox[0], oy[0], true);
          side(0, ox[0], oy[0], false);
          gl->End();
        }
        gl->Begin(GL_LINES);
        // Each vertex needs its colour set again, because the two sides are separate lines that
        // both run from j to j + 1.
        if (out_splined) color(oc, j);
        side(j, ox[j], oy[j], true);
        if (out_splined) color(oc, j + 1);
        side(j + 1, ox[j + 1], oy[j + 1], true);
        if (out_splined) color(oc, j);
        side(j, ox[j], oy[j], false);
        if (out_splined) color(oc, j + 1);
        side(j + 1, ox[j + 1], oy[j + 1], false);
        gl->End();
      }
    }
    if (outline && !closed) {
      color(oc, out_splined ? P : 0);
      gl->Begin(GL_LINES);
      side(P, ox[P], oy[P], true);
      side(P, ox[P], oy[P], false);
      gl->End();
      sketch_glerror("YOWSER2");
    }
  }
  sketch_samples_free(s);
}

// Draws into whatever context is current; sk_endstroke calls sketch_prologue before sending this
// message.
void *stroke_end(t_stroke *x) {
  t_sketch_gl *gl = sketch_gl();
  if (x->kind == kLine) draw_line(x, gl);
  else draw_basic2d(x, gl);
  return nullptr;
}

// The sketch's stroke messages.
void *sk_beginstroke(t_sketch *x, t_symbol *, long ac, t_atom *av);
// The stroke is freed whether or not it could be drawn; without a context it is simply dropped.
void *sk_endstroke(t_sketch *x, t_symbol *, long, t_atom *) {
  if (!x->stroke) return nullptr;
  sketch_prologue(x);
  if (x->context && object_isvalid(x->stroke)) object_method(x->stroke, gensym("endstroke"));
  sketch_free_stroke(x);
  return nullptr;
}
void *sk_beginstroke(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // A stroke still open is finished and drawn first, so its points are not lost.
  if (x->stroke) sk_endstroke(x, nullptr, 0, nullptr);
  // Anything other than the basic2d style, a missing one included, gives a line stroke.
  t_symbol *style = ac > 0 && av->a_type == A_SYM ? atom_getsym(av) : sketch_syms.line;
  x->stroke = (t_object *)object_new(_sym_nobox, gensym(style == sketch_syms.basic2d ? "sketch_stroke_basic2d"
                                                                                     : "sketch_stroke_line"));
  return nullptr;
}
// Serves two messages: s is both the method looked up on the stroke and the first argument passed
// to it. Without an open stroke the message is ignored.
void *sk_strokepass(t_sketch *x, t_symbol *s, long ac, t_atom *av) {
  if (x->stroke && object_isvalid(x->stroke)) object_method(x->stroke, s, s, (void *)(intptr_t)ac, av);
  return nullptr;
}

}  // namespace

// Evaluates one parameter at x by de Boor's scheme, with k as the degree. x must lie in the span
// t[l] to t[l + 1], with l at least k - 1 and k at most 64. For k = 1, c = {0, 10}, t = {0, 1}, l
// = 0 and x = 0.25: a is 0.75, so the result is 0.25 * 10 + 0.75 * 0 = 2.5.
double sketch_spline_eval(int k, const double *c, const double *t, int l, double x) {
  double w[65];
  // The k + 1 coefficients that influence this span, the last being c[l + 1].
  for (int i = 0; i <= k; ++i) w[i] = c[l - k + 1 + i];
  for (int r = 1; r <= k; ++r)
    for (int j = l + 1; j >= l - k + 1 + r; --j) {
      const double den = t[j + k - r] - t[j - 1];
      // Repeated knots make the distance 0; a = 0 then keeps w[i] unchanged.
      const double a = den == 0 ? 0 : (t[j + k - r] - x) / den;
      const int i = j - (l - k + 1);
      w[i] = (1 - a) * w[i] + a * w[i - 1];
    }
  return w[k];
}

// Samples each parameter over all its spans. The caller owns the result and releases it with
// sketch_samples_free. Null means no list, no memory, too many samples, or a splined parameter
// without points.
t_sketch_samples *sketch_spline_sample(t_sketch_pointlist *pl, int32_t segments) {
  if (!pl) return nullptr;
  if (segments < 1) segments = 1;
  if (segments > kMaxSegments) segments = kMaxSegments;
  const t_atom_long stored = linklist_getsize(pl->points);
  std::vector<t_stroke_vector *> pts((size_t)stored);
  for (t_atom_long i = 0; i < stored; ++i) pts[(size_t)i] = (t_stroke_vector *)linklist_getindex(pl->points, i);
  auto *s = (t_sketch_samples *)calloc(1, sizeof(t_sketch_samples));
  if (!s) return nullptr;
  s->nparams = pl->nparams;
  // Zeroed arrays let sketch_samples_free run from any later failure, since entries not reached
  // yet are null.
  s->count = (int32_t *)calloc((size_t)pl->nparams, sizeof(int32_t));
  s->values = (double **)calloc((size_t)pl->nparams, sizeof(double *));
  if (!s->count || !s->values) {
    sketch_samples_free(s);
    return nullptr;
  }
  // A vector shorter than the parameter count reads as 0 beyond its end.
  auto value = [&](size_t point, int p) { return p < pts[point]->count ? pts[point]->values[p] : 0.0; };
  const bool closed = pl->flags & kClosed;
  for (int p = 0; p < pl->nparams; ++p) {
    const int k = pl->orders[p];
    if (k <= 0) {
      // A constant parameter is a single sample from the first point, or 0 without points.
      s->values[p] = (double *)malloc(sizeof(double));
      if (!s->values[p]) return sketch_samples_free(s), nullptr;
      s->values[p][0] = stored ? value(0, p) : 0;
      s->count[p] = 1;
      continue;
    }
    if (stored < 1) return sketch_samples_free(s), nullptr;
    // A closed stroke runs back to its first point: that point is stored once more at the end.
    const size_t d = (size_t)stored + (closed && stored > 1 ? 1 : 0);
    // Each span is sampled at both ends: 4 points and 20 segments give 3 * 21 = 63 samples. A
    // single point has no span and gives none.
    const size_t nsamples = (d - 1) * (size_t(segments) + 1);
    if (nsamples > kMaxSamples) return sketch_samples_free(s), nullptr;
    // For d = 4 and k = 3 there are 6 coefficients and 8 knots, 0 0 0 1 2 3 3 3. The repeats at
    // both ends make the curve start on the first point and end on the last.
    std::vector<double> c(d + (size_t)k - 1), t(d + 2 * (size_t)k - 2);
    for (size_t i = 0; i < d; ++i) c[i] = value(i < (size_t)stored ? i : 0, p);
    // Pads with the last point, so that the final spans also find k + 1 coefficients.
    for (size_t i = d; i < c.size(); ++i) c[i] = c[d - 1];
    for (size_t i = 0; i < t.size(); ++i)
      t[i] = std::clamp((double)i - k + 1, 0.0, (double)(d - 1));
    // Asks for at least one element, because malloc(0) may return null, which would look like a
    // failure.
    s->values[p] = (double *)malloc(sizeof(double) * std::max<size_t>(nsamples, 1));
    if (!s->values[p]) return sketch_samples_free(s), nullptr;
    size_t n = 0;
    // Starts at the first span with a length, from t[k - 1] = 0 to 1. The bounds keep c[l + 1] and
    // t[l + 1] inside their arrays.
    for (size_t l = (size_t)k - 1; l + 3 <= (size_t)k + d && l + 1 < t.size(); ++l) {
      if (!(t[l + 1] > t[l])) continue;
      for (int32_t j = 0; j <= segments; ++j) {
        const double xx = t[l] + j * (t[l + 1] - t[l]) / segments;
        s->values[p][n++] = sketch_spline_eval(k, c.data(), t.data(), (int)l, xx);
      }
    }
    s->count[p] = (int32_t)n;
  }
  return s;
}

// Accepts null and partly filled results, which the error exits above depend on.
void sketch_samples_free(t_sketch_samples *s) {
  if (!s) return;
  if (s->values)
    for (int p = 0; p < s->nparams; ++p) free(s->values[p]);
  free(s->values);
  free(s->count);
  free(s);
}

// The list still belongs to the stroke and goes away with it. The object must be one of the two
// stroke classes, as the cast is unchecked.
t_sketch_pointlist *sketch_stroke_pointlist(t_object *stroke) { return stroke ? ((t_stroke *)stroke)->pl : nullptr; }

// The pointer is cleared even if the object is no longer valid, so the sketch does not go on using
// it.
void sketch_free_stroke(t_sketch *x) {
  if (x->stroke && object_isvalid(x->stroke)) freeobject(x->stroke);
  x->stroke = nullptr;
}

void sketch_stroke_register(t_class *c) {
  class_addmethod(c, (method)sk_beginstroke, "beginstroke", A_GIMME, 0);
  class_addmethod(c, (method)sk_strokepass, "strokepoint", A_GIMME, 0);
  class_addmethod(c, (method)sk_strokepass, "strokeparam", A_GIMME, 0);
  class_addmethod(c, (method)sk_endstroke, "endstroke", A_GIMME, 0);
}

void sketch_stroke_classes_init(void) {
  // Makes repeated calls harmless; the line class stands for both.
  if (stroke_line_class) return;
  const struct {
    const char *name;
    method mnew;
    t_class **slot;
  } kinds[] = {{"sketch_stroke_line", (method)stroke_line_new, &stroke_line_class},
               {"sketch_stroke_basic2d", (method)stroke_basic2d_new, &stroke_basic2d_class}};
  for (const auto &k : kinds) {
    t_class *c = class_new(k.name, k.mnew, (method)stroke_free, sizeof(t_stroke), nullptr, A_GIMME, 0);
    // If one class cannot be made the other is still tried, and the slot of the missing one stays
    // null.
    if (!c) continue;
    // A_CANT methods receive raw C arguments, so their signatures must match what sk_strokepass
    // and sk_endstroke pass to object_method.
    class_addmethod(c, (method)stroke_point, "strokepoint", A_CANT, 0);
    class_addmethod(c, (method)stroke_param, "strokeparam", A_CANT, 0);
    class_addmethod(c, (method)stroke_end, "endstroke", A_CANT, 0);
    class_register(_sym_nobox, c);
    *k.slot = c;
  }
}
