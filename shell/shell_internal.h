// The shell's links between its own files and its start-up.
#pragma once

// Starts the runtime's layers in their order: the kernel, the window layer, the patcher layer.
void kel_runtime_init(void);
