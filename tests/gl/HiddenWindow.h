#pragma once

#include <memory>
#include <string>

#include "engine/platform/Window.h"

namespace testing_support {

// A window with a GL context that never shows and never waits for vsync, as the headless
// screen tests and benchmarks use; nullptr when no context can be made.
inline std::unique_ptr<engine::Window> openHiddenWindow(const std::string& title, int width,
                                                        int height) {
    engine::WindowOptions options;
    options.title = title;
    options.width = width;
    options.height = height;
    options.visible = false;
    options.vsync = false;
    return engine::Window::create(options);
}

}  // namespace testing_support
