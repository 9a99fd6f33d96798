#include "story/StoryScenes.h"

#include "app/nav/SceneDirectory.h"

void registerStoryScenes() {}
