#pragma once

// Registers the story scenes' creators (Opening, Ending, Calendar, Debut, Debut2, TimeLeap)
// with the scene directory.
void registerStoryScenes();
