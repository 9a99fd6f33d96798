# The browser build under Debian's emscripten (scripts/web.sh configures it): the game's own
# libraries, the shared driver and the web host. The asset pack comes from a desktop build
# (SORVEL_WEB_ASSETS), since its generator is a desktop program; tests and benchmarks stay
# on the desktop.
set(SORVEL_DIRS engine utils state bridge app promo play story menus host web)
set(SORVEL_WEB_ASSETS "" CACHE PATH "The asset pack folder of a desktop build")
if(NOT IS_DIRECTORY "${SORVEL_WEB_ASSETS}")
  message(FATAL_ERROR "SORVEL_WEB_ASSETS must name a desktop build's assets folder")
endif()
set(SORVEL_BENCH OFF)
# No thread anywhere: the file writer writes synchronously and HTTP goes through the browser.
add_compile_definitions(SORVEL_NO_THREADS=1)
# The game catches a few exceptions; without this a throw ends the page.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
