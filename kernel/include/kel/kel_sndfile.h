/* Sound-file information: the header of an AIFF, AIFF-C, NeXT/Sun or WAVE file read into
   one record (rate, channels, sample size and format, byte order, where the samples start). */
#ifndef KEL_SNDFILE_H
#define KEL_SNDFILE_H
#include "kel_types.h"
#include "kel_path.h"
KEL_BEGIN_C

/* Sample formats (the record's format field), four-character codes. */
#define SNDFILE_FORMAT_NONE TB_FOURCC('N', 'O', 'N', 'E') /* linear signed PCM */
#define SNDFILE_FORMAT_UNSN TB_FOURCC('U', 'N', 'S', 'N') /* linear unsigned 8-bit PCM */
#define SNDFILE_FORMAT_ULAW TB_FOURCC('U', 'L', 'A', 'W')
#define SNDFILE_FORMAT_ALAW TB_FOURCC('A', 'L', 'A', 'W')
#define SNDFILE_FORMAT_FL32 TB_FOURCC('F', 'L', '3', '2')
#define SNDFILE_FORMAT_FL64 TB_FOURCC('F', 'L', '6', '4')
#define SNDFILE_FORMAT_UNKNOWN TB_FOURCC('?', '?', '?', '?') /* a WAVE format not recognised */
/* Any other format value is an AIFF-C compression type the reader does not handle, as read. */

/* What sndfile_info found. The layout is fixed: externals compile against this header.

   instrument and markers (AIFF only, else left as the caller had them) are copies made with
   malloc, which the caller frees. Each holds its chunk from the chunk's id on: the id as in
   the file; the chunk size (offset 4) in the processor's order. In the instrument copy the
   gain (offset 14) and the sustain loop's play mode, begin and end marker ids (16, 18, 20)
   are in the processor's order, everything else (the release loop too) big-endian. In the
   marker copy the marker count (offset 8, unsigned) and each marker's id and position are in
   the processor's order; the names stay as read. */
typedef struct sndfile_info_record {
  int32_t rate;           /* samples per second */
  int32_t databytes;      /* size of the sample data */
  int32_t bytespersample; /* per channel */
  uint32_t filetype;      /* the type the file was read as */
  uint32_t format;        /* SNDFILE_FORMAT_... */
  uint32_t reserved;      /* never written */
  char name[128];         /* the name passed in, cut to 127 characters */
  int32_t bigendian;      /* 1: samples stored big-endian; 0: little-endian */
  int32_t channels;
  int32_t frames;         /* databytes / bytesperframe */
  void *instrument;       /* AIFF: copy of the INST chunk, or null */
  void *markers;          /* AIFF: copy of the MARK chunk, or null */
  int32_t bytesperframe;  /* bytespersample * channels */
  int32_t dataoffset;     /* byte position of the first sample */
} t_sndfile_info;

/* Reads the header of the file name in path (a folder or an open collective). type is the
   file's type ('WAVE', '.WAV', 'AIFF', 'AIFC', 'NxTS' or 'ULAW'), or 0 to take it from the
   file. 0 on success; -1 for another type or a file without channels or sample size; else
   the file layer's error. */
short sndfile_info(const char *name, short path, t_fourcc type, t_sndfile_info *info);

KEL_END_C
#endif
