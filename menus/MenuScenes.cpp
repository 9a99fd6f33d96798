#include "menus/MenuScenes.h"

#include "app/nav/SceneDirectory.h"

void registerMenuScenes() {}
