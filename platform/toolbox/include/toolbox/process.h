/* The Process Manager: the running program's own process, its file and its signature. */
#ifndef TOOLBOX_PROCESS_H
#define TOOLBOX_PROCESS_H

#include <stdint.h>

#include "toolbox/files.h"
#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProcessSerialNumber {
  uint32_t highLongOfPSN;
  uint32_t lowLongOfPSN;
} ProcessSerialNumber;

/* The lowLongOfPSN that names the calling process. */
enum { kNoProcess = 0, kCurrentProcess = 2 };
enum { procNotFound = -600 };

typedef struct ProcessInfoRec {
  uint32_t processInfoLength; /* sizeof(ProcessInfoRec) */
  StringPtr processName;      /* null, or receives the program's name (length-prefixed) */
  ProcessSerialNumber processNumber;
  OSType processType;      /* 'APPL' */
  OSType processSignature; /* '????': the host keeps no signature of programs */
  FSSpec *processAppSpec;  /* null, or receives the program file's spec */
} ProcessInfoRec;

OSErr GetCurrentProcess(ProcessSerialNumber *psn);
/* Only the current process is known: any other number answers procNotFound. paramErr for a
   record whose length is not set. */
OSErr GetProcessInformation(const ProcessSerialNumber *psn, ProcessInfoRec *info);

#ifdef __cplusplus
}
#endif
#endif
