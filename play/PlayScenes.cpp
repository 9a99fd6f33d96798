#include "play/PlayScenes.h"

#include "app/nav/SceneDirectory.h"

void registerPlayScenes() {}
