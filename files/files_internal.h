// Internals of the file layer shared between its files: the file object's class.
#pragma once

// Makes the class "obfile" and registers it in "nobox" (the file layer's start-up calls it).
void obfile_classinit(void);
