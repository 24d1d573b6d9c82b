// The one table from POSIX errno values to the File Manager's error codes.
#include <cerrno>

#include "toolbox/files.h"

extern "C" OSErr tb_oserr_from_errno(int err) {
  switch (err) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case ENOTEMPTY: return fBsyErr;
    case EACCES:
    case EPERM: return permErr;
    case EROFS: return wPrErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    case EBADF: return rfNumErr;
    case ENAMETOOLONG: return bdNamErr;
    case EISDIR: return fnOpnErr;
    case EBUSY:
    case ETXTBSY: return fLckdErr;
    case EINVAL: return paramErr;
    case ELOOP: return fnfErr;  // an alias chain that never ends has no target
    default: return ioErr;
  }
}
