#pragma once

// Registers the splash and the loading scene with the scene directory.
void registerShellScenes();
