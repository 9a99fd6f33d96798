#pragma once

// Registers the menu screens' creators (Title, AreaSelect, Collection, Setting) with the scene
// directory.
void registerMenuScenes();
