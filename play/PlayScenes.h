#pragma once

// Registers the main scene's creator with the scene directory.
void registerPlayScenes();
