/*
 * Looks up GL entry points by name through SDL and stores them in the table, stopping at the first
 * that is missing; the context must already be current.
 */
#include "engine/platform/GlFunctions.h"

#include <SDL2/SDL_video.h>

#include "engine/base/Log.h"

namespace engine {

namespace {

template <typename Fn>
bool resolve(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
    if (slot == nullptr) {
        logError("platform: the GL context lacks %s", name);
        return false;
    }
    return true;
}

}  // namespace

bool GlFunctions::load(bool needVertexArrays) {
// ActiveTexture is looked up as "glActiveTexture". The return leaves load() itself, so slots after
// a missing one are not filled.
#define SORVEL_GL_LOAD(name)          \
    if (!resolve(name, "gl" #name)) { \
        return false;                 \
    }
    SORVEL_GL_FUNCTIONS(SORVEL_GL_LOAD)
#undef SORVEL_GL_LOAD
    if (needVertexArrays) {
        return resolve(GenVertexArrays, "glGenVertexArrays") &&
               resolve(BindVertexArray, "glBindVertexArray") &&
               resolve(DeleteVertexArrays, "glDeleteVertexArrays");
    }
    return true;
}

}  // namespace engine
