/* File Manager: file specs, directory ids, catalog look-ups, aliases and open files over POSIX. */
#ifndef TOOLBOX_FILES_H
#define TOOLBOX_FILES_H

#include <time.h>

#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* File Manager error codes (the ones the runtime tests for or returns). */
enum {
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  fBsyErr = -47,
  dupFNErr = -48,
  opWrErr = -49,
  paramErr = -50,
  rfNumErr = -51,
  permErr = -54,
  dirNFErr = -120,
  resFNotFound = -193
};

/* The one volume: the POSIX root. Its root folder has directory id 2, as on every volume. */
enum { kTbRootVRefNum = -1, fsRtDirID = 2, fsRtParID = 1 };

/* Open permissions and positioning modes. */
enum { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3 };
enum { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };

/* Finder flag of an alias file; on Linux a symbolic link. */
enum { kIsAlias = 0x8000 };
/* ioFlAttrib bit of a folder. */
enum { kioFlAttribDirMask = 0x10 };

/* A file spec: volume, the directory id of the containing folder and a length-prefixed name
   (up to 255 characters). An empty name stands for the folder parID itself. */
typedef struct FSSpec {
  int16_t vRefNum;
  int32_t parID;
  Str255 name;
} FSSpec;

typedef struct FInfo {
  OSType fdType;
  OSType fdCreator;
  uint16_t fdFlags;
  Point fdLocation;
  int16_t fdFldr;
} FInfo;

/* Catalog parameter block. ioFDirIndex > 0: the n-th entry of folder ioDirID (in a fixed
   order); 0: the entry named ioNamePtr in folder ioDirID; < 0: the folder ioDirID itself.
   On return ioNamePtr (a 256-byte buffer when not null) holds the entry's stored spelling. */
typedef struct CInfoPBRec {
  OSErr ioResult;
  StringPtr ioNamePtr;
  int16_t ioVRefNum;
  int16_t ioFDirIndex;
  int32_t ioDirID;
  int8_t ioFlAttrib;
  FInfo ioFlFndrInfo;
  int32_t ioDrDirID;   /* a folder's own directory id, 0 for files */
  int32_t ioFlParID;   /* the containing folder's directory id */
  int32_t ioFlLgLen;   /* data length in bytes, clipped to 32 bits */
  uint32_t ioFlCrDat;  /* dates in Toolbox seconds */
  uint32_t ioFlMdDat;
} CInfoPBRec;

/* Parameter block of the calls by folder and name: info, dates and copying. */
typedef struct HParamBlockRec {
  OSErr ioResult;
  StringPtr ioNamePtr;
  int16_t ioVRefNum;
  int16_t ioFDirIndex;
  int32_t ioDirID;
  FInfo ioFlFndrInfo;
  uint32_t ioFlCrDat;
  uint32_t ioFlMdDat;
  /* PBHCopyFileSync: the destination folder and the copy's name (null: the source's). */
  int16_t ioDstVRefNum;
  int32_t ioNewDirID;
  StringPtr ioNewName;
  StringPtr ioCopyName;
} HParamBlockRec;

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec *spec);
OSErr FSpOpenDF(const FSSpec *spec, SignedByte permission, int16_t *refNum);
OSErr FSpCreate(const FSSpec *spec, OSType creator, OSType fileType, int16_t scriptTag);
OSErr FSpDelete(const FSSpec *spec);
OSErr FSpGetFInfo(const FSSpec *spec, FInfo *fndrInfo);
OSErr FSpSetFInfo(const FSSpec *spec, const FInfo *fndrInfo);
OSErr FSpDirCreate(const FSSpec *spec, int16_t scriptTag, int32_t *createdDirID);
OSErr FSRead(int16_t refNum, int32_t *count, void *buffer);
OSErr FSWrite(int16_t refNum, int32_t *count, const void *buffer);
OSErr GetEOF(int16_t refNum, int32_t *logEOF);
OSErr SetEOF(int16_t refNum, int32_t logEOF);
OSErr GetFPos(int16_t refNum, int32_t *filePos);
OSErr SetFPos(int16_t refNum, int16_t posMode, int32_t posOff);
OSErr FSClose(int16_t refNum);
OSErr FlushVol(ConstStr255Param volName, int16_t vRefNum);
OSErr PBGetCatInfoSync(CInfoPBRec *pb);
OSErr PBHGetFInfoSync(HParamBlockRec *pb);
OSErr PBHSetFInfoSync(HParamBlockRec *pb);
OSErr PBHCopyFileSync(HParamBlockRec *pb);
OSErr ResolveAliasFile(FSSpec *spec, Boolean resolveAliasChains, Boolean *targetIsFolder, Boolean *wasAliased);

/* Bridges between file specs and full names (in the system's text; the File Manager
   converts them to and from the native UTF-8 names). */
OSErr ASI_HFSpec(const FSSpec *spec, char *path, int32_t size);
OSErr ASI_FullPathToFSSpec(const char *path, FSSpec *spec);
OSErr ASI_DirIDFromPath(const char *path, int16_t *vRefNum, int32_t *dirID);

/* Our own additions. */
/* Renames src over dst in one step (both on the one volume); the old dst goes. A link in
   dst's place is written through: its target is replaced and the link stays. */
OSErr tb_fsp_replace(const FSSpec *src, const FSSpec *dst);
/* The catalog information of the entry a file spec names (an empty name: the folder itself);
   name is the buffer that receives the stored spelling. */
OSErr tb_fsp_catinfo(const FSSpec *spec, CInfoPBRec *pb, Str255 name);
/* PBGetCatInfoSync for walks that look only for folders and links: no Finder information is
   read but a link's alias flag, and by index an entry the folder's listing already knows as
   neither folder nor link is told as a plain file (no length, no dates) without looking at it. */
OSErr tb_catinfo_kind(CInfoPBRec *pb);
/* The file descriptor behind an open refnum, or -1. */
int tb_refnum_fd(int16_t refNum);
/* Toolbox seconds (from 1904, local time, unsigned 32-bit) of a POSIX time. */
uint32_t tb_seconds_from_time(time_t t);
/* The Toolbox error code of a POSIX errno value: the one table the layer uses. */
OSErr tb_oserr_from_errno(int err);
/* C string <-> length-prefixed name; names over 255 characters give bdNamErr. */
OSErr tb_cstr_to_pstr(const char *s, Str255 out);
void tb_pstr_to_cstr(ConstStr255Param p, char *out);

#ifdef __cplusplus
}
#endif
#endif
