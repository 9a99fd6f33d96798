/*
 * Ties four screen ids to the static functions that build their scenes; only the function
 * addresses are handed over, and no scene is built here.
 */
#include "menus/MenuScenes.h"

#include "app/nav/SceneDirectory.h"
#include "app/setting/Setting.h"
#include "menus/AreaSelect.h"
#include "menus/Collection.h"
#include "menus/Title.h"

void registerMenuScenes() {
    SceneDirectory::registerScene(SceneId::Title, &Title::scene);
    SceneDirectory::registerScene(SceneId::AreaSelect, &AreaSelect::scene);
    SceneDirectory::registerScene(SceneId::Collection, &Collection::scene);
    SceneDirectory::registerScene(SceneId::Setting, &Setting::scene);
}
