/*
 * Binds SceneId::Game to Game::scene, so the directory can build it.
 */
#include "play/PlayScenes.h"

#include "app/nav/SceneDirectory.h"
#include "play/Game.h"

void registerPlayScenes() {
    SceneDirectory::registerScene(SceneId::Game, &Game::scene);
}
