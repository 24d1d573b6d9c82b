/* Memory Manager: relocatable blocks (handles) that grow in place of their owners. */
#ifndef TOOLBOX_MEMORY_H
#define TOOLBOX_MEMORY_H

#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bit of a handle's state that says it is locked. */
#define kHandleLockedBit 0x80
#define kHandlePurgeableBit 0x40
#define kHandleResourceBit 0x20
/* Marks a picture handle that holds a device-independent bitmap after its 10-byte header. */
#define kHandleCBit 0x10

Handle NewHandle(Size size);
Handle NewHandleClear(Size size);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size size);
OSErr MemError(void);
void HLock(Handle h);
void HUnlock(Handle h);
SignedByte HGetState(Handle h);
void HSetState(Handle h, SignedByte state);
OSErr HandToHand(Handle *h);
OSErr PtrToHand(const void *src, Handle *dst, Size size);
OSErr PtrAndHand(const void *src, Handle h, Size size);
void HNoPurge(Handle h);
void HPurge(Handle h);
void BlockMove(const void *src, void *dst, Size size);
void BlockMoveData(const void *src, void *dst, Size size);
Ptr NewPtr(Size size);
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr p);
/* Sets and clears the bitmap-picture mark of a handle. */
void HSetCBit(Handle h);
void HClrCBit(Handle h);

/* Whether h was made by NewHandle and is not disposed. */
Boolean tb_handle_isvalid(Handle h);

/* The grow-zone procedure: called with the bytes missing when a handle cannot be made or
   grown; the allocation is tried again while it answers non-zero (it freed something). It is
   not called again from an allocation it makes itself. */
typedef int32_t (*GrowZoneProcPtr)(Size bytesNeeded);
void SetGrowZone(GrowZoneProcPtr growZone);
/* Not Toolbox calls. */
/* The grow-zone procedure installed, or null. */
GrowZoneProcPtr tb_get_growzone(void);
/* A limit on the bytes all handles may hold together (0: none, the default). Past it handles
   fail as when the host has no memory left, so the low-memory paths can be run at will. */
void tb_memory_setlimit(Size bytes);
/* The bytes all live handles hold. */
int64_t tb_memory_handlebytes(void);

#ifdef __cplusplus
}
#endif
#endif
