// Internals of the file layer shared between its files: the file object's class.
#pragma once

// Makes the class "obfile" and registers it in "nobox" (the file layer's start-up calls it).
void obfile_classinit(void);

struct binbuf;
struct toolfile;

// The binary halves of binbuf_read and binbuf_write: 0, or 1 (and -1 for a bad header on
// reading) after an error line.
short binbuf_readbinary(struct binbuf *x, const char *name, short path);
short binbuf_writebinary(struct binbuf *x, const char *name, short path);
// Set by the document writer while it saves a protected document: the header becomes 3.
extern short bf_protectedsave;
// Set by a binary reader whose header is 3 (the loader's protected-document flag).
extern short bf_protecteddocument;
// Flushes and closes a writing toolfile and frees it; the first error of any write or of the
// closing, or 0.
short toolfile_finish(struct toolfile *x);
// The file layer's error code of the last toolfile that could not be opened or created.
short toolfile_lasterror(void);
