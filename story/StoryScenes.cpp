/*
 * Passes SceneDirectory the address of a scene function for each story SceneId listed; no function
 * is called here, so registering builds no scene and starts no music.
 */
#include "story/StoryScenes.h"

#include "app/nav/SceneDirectory.h"
#include "story/Calendar.h"
#include "story/Debut.h"
#include "story/Debut2.h"
#include "story/Ending.h"
#include "story/Opening.h"
#include "story/TimeLeap.h"

void registerStoryScenes() {
    SceneDirectory::registerScene(SceneId::Opening, &Opening::scene);
    SceneDirectory::registerScene(SceneId::Ending, &Ending::scene);
    SceneDirectory::registerScene(SceneId::Calendar, &Calendar::scene);
    SceneDirectory::registerScene(SceneId::Debut, &Debut::scene);
    SceneDirectory::registerScene(SceneId::Debut2, &Debut2::scene);
    SceneDirectory::registerScene(SceneId::TimeLeap, &TimeLeap::scene);
}
