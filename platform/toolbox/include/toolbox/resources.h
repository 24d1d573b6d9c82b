/* Resource Manager: typed, numbered and named resources in resource files, searched from the
   current file down to the application's own file.

   Resource files use the classic layout (a 16-byte header, the data, then the map), all
   big-endian. Data stays in file order, except for the program's own types that a swap
   procedure has been registered for (tb_resource_setswapproc), and the header of pictures:
   those are handed out in the processor's order and put back in file order when written. */
#ifndef TOOLBOX_RESOURCES_H
#define TOOLBOX_RESOURCES_H

#include "toolbox/files.h"
#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { resSysHeap = 64, resPurgeable = 32, resLocked = 16, resProtected = 8, resPreload = 4, resChanged = 2 };

/* Opens the application's resource file, <support folder>/kel.rsrc; answers its reference,
   or 0 when it cannot be opened. */
int16_t InitResources(void);
/* The folder that holds the application's resource file (default: "support" beside the
   program). Not a Toolbox call. */
void tb_set_support_folder(const char *path);
const char *tb_support_folder(void);

int16_t CurResFile(void);
void UseResFile(int16_t refNum);
OSErr ResError(void);
void SetResLoad(Boolean load);

/* Files. refNum -1 means failure. The C-string forms are ours and take native (UTF-8) paths;
   only regular files are read. */
int16_t FSpOpenResFile(const FSSpec *spec, SignedByte permission);
void FSpCreateResFile(const FSSpec *spec, OSType creator, OSType fileType, int16_t scriptTag);
int16_t OpenRFPerm(ConstStr255Param fileName, int16_t vRefNum, SignedByte permission);
int16_t tb_openresfile(const char *path, SignedByte permission);
OSErr tb_createresfile(const char *path);
/* Opens a resource file image held in memory (read-only). */
int16_t tb_openresmemory(const void *data, Size size);
void CloseResFile(int16_t refNum);
void UpdateResFile(int16_t refNum);

/* Look-ups. Resource handles belong to the Resource Manager until detached. */
Handle GetResource(ResType type, int16_t id);
Handle Get1Resource(ResType type, int16_t id);
Handle GetNamedResource(ResType type, ConstStr255Param name);
Handle Get1NamedResource(ResType type, ConstStr255Param name);
int16_t Count1Types(void);
void Get1IndType(ResType *type, int16_t index);
int16_t Count1Resources(ResType type);
Handle Get1IndResource(ResType type, int16_t index);
int16_t CountResources(ResType type);
Handle GetIndResource(ResType type, int16_t index);
void GetResInfo(Handle h, int16_t *id, ResType *type, Str255 name);
int16_t GetResAttrs(Handle h);
Size GetResourceSizeOnDisk(Handle h);
void LoadResource(Handle h);
void ReleaseResource(Handle h);
void DetachResource(Handle h);
void AddResource(Handle data, ResType type, int16_t id, ConstStr255Param name);
void RemoveResource(Handle h);
void ChangedResource(Handle h);
void WriteResource(Handle h);
int16_t UniqueID(ResType type);
int16_t Unique1ID(ResType type);
int16_t HomeResFile(Handle h);

/* Item index (from 1) of the string list 'STR#' id; empty when missing. */
void GetIndString(Str255 str, int16_t strListID, int16_t index);
/* 'STR ' id as a length-prefixed string handle. */
Handle GetString(int16_t id);

/* The program's procedure that swaps its own resource types (direction non-zero: from file
   order to the processor's; size: the resource's byte size), and its table of types ending
   with 0. The procedure is called only on little-endian processors. */
typedef int32_t (*TBByteSwapProc)(int16_t direction, int32_t typeIndex, int32_t size, void *data);
void tb_resource_setswapproc(TBByteSwapProc proc, const OSType *types);

/* Swap helpers for big-endian data. */
void ASI_ByteSwapWORD(void *word);
void ASI_ByteSwapLONG(void *longword);
void ASI_ByteSwapWORDS(void *words, int32_t count);
void ASI_ByteSwapRect(void *rect);
/* Converts a handle of the given type between file order (direction 0 = to file order,
   1 = from file order) and the processor's order: the program's own types through its swap
   procedure, pictures by their 10-byte header (their opcodes stay big-endian). */
void ASI_ByteSwap(Handle h, ResType type, int16_t direction);

/* Copies a C string to a length-prefixed string in place (cut at 255 bytes). */
void ASI_CopyCtoP(char *s);
/* Debug output: a length-prefixed message on standard error. */
void DebugStr(ConstStr255Param message);

#ifdef __cplusplus
}
#endif
#endif
