// The shell's links between its own files and its start-up.
#pragma once

// Starts the runtime's layers in their order: the kernel, the window layer, the patcher layer, the built-in objects.
void kel_runtime_init(void);

// Makes the window class and installs the window services the patcher layer calls.
void wind_init(void);
