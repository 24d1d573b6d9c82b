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

#ifdef __cplusplus
}
#endif
#endif
