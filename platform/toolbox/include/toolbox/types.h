/* Basic types of the Toolbox layer: handles, error codes, strings, geometry. */
#ifndef TOOLBOX_TYPES_H
#define TOOLBOX_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the fixed-width scalars, handles and geometry records from which the other Toolbox
   headers build their structures and calls. */
typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef int32_t Size;
typedef uint8_t Boolean;
typedef uint32_t OSType;
typedef uint32_t ResType;
typedef char *Ptr;
/* The double indirection lets a block move when resized while its handle stays the same; a saved
   inner pointer may then dangle. */
typedef char **Handle;
typedef uint8_t Str255[256];
typedef uint8_t Str63[64];
typedef uint8_t Str31[32];
typedef uint8_t *StringPtr;
typedef const uint8_t *ConstStr255Param;
typedef int8_t SignedByte;

/* Toolbox error codes. */
enum {
  noErr = 0,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  memLockedErr = -117,
  resNotFound = -192,
  addResFailed = -194,
  rmvResFailed = -196,
  mapReadErr = -199,
  cantDecompress = -186,
  noMemForPictPlaybackErr = -145,
  cMatchErr = -150,
  pixmapTooDeepErr = -148,
  badFormat = -206
};

typedef int16_t QDErr;
/* Signed 16.16 fixed point: 0x00018000 is 1.5. */
typedef int32_t Fixed;

/* Vertical comes first: {10, 20} means v 10, h 20, although SetPt takes h before v. */
typedef struct Point {
  int16_t v;
  int16_t h;
} Point;

/* Initialisers start with top, whereas SetRect takes left, top, right, bottom. */
typedef struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
} Rect;

typedef struct RGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
} RGBColor;

/* A four-character code read from the most significant byte down. */
#define TB_FOURCC(a, b, c, d) \
  (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

#ifdef __cplusplus
}
#endif
#endif
