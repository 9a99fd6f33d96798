/*
 * Makes the two start-up scenes available by id; creators are stored here, not run.
 */
#include "app/shell/ShellScenes.h"

#include "app/nav/SceneDirectory.h"
#include "app/shell/Loading.h"
#include "app/shell/Splash.h"

void registerShellScenes() {
    SceneDirectory::registerScene(SceneId::Splash, &Splash::scene);
    SceneDirectory::registerScene(SceneId::Loading, &Loading::scene);
}
