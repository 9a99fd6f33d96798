// Mesa's EGL and software driver keep some allocations until the process ends and are
// unloaded before LeakSanitizer looks, so their frames show as "<unknown module>" and cannot be
// suppressed by name. Keeping them loaded makes the frames readable, and the suppressions below
// then cover exactly the driver's own allocations (a bare SDL window with a context shows the
// same report, without any of our code).
#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa.so\n"
           "leak:libEGL.so\n"
           "leak:libGLESv2.so\n"
           "leak:libGL.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM-15.so\n"
           // SDL's X11 video talks to the session bus (the screen saver, input methods), and
           // the bus library keeps a buffer until the process ends.
           "leak:libdbus-1.so\n";
}

// The sanitizer runtime's interception of __tls_get_addr can misread a thread-local block of
// Mesa's and crash inside the leak check, after every test has passed (a known runtime fault,
// depending on where memory happens to land). The leak check still scans the threads' static
// storage and stacks without it.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace {

struct KeepDriverLoaded {
    KeepDriverLoaded() {
        for (const char* library :
             {"libEGL.so.1", "libEGL_mesa.so.0", "libglapi.so.0", "libGLESv2.so.2", "libGL.so.1",
              "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
            // A library that is missing simply is not pinned; the GL tests then say why.
            dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        }
    }
};

const KeepDriverLoaded keepDriverLoaded;

}  // namespace
