# Fails when a source file includes a header of a layer above its own:
#   engine/ includes only engine/;
#   the game (utils, bridge, state, promo, app, play, story, menus) never includes host/, tests/,
#   bench/ or tools/;
#   utils/ and bridge/ sit under the state, the state under every screen and the shell;
#   the screens (play, story, menus, app/setting) never include the shell (app/shell).
# Usage: cmake -DROOT=<source folder> -P CheckLayers.cmake

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: ROOT is not set")
endif()

set(game_folders utils bridge state promo app play story menus)
set(above_game host/ tests/ bench/ tools/)
set(screens play/ story/ menus/ app/)

# folder -> forbidden include prefixes
set(rule_engine ${game_folders} host tests bench tools)
list(TRANSFORM rule_engine APPEND /)
set(rule_utils ${above_game} bridge/ state/ promo/ ${screens})
set(rule_bridge ${above_game} utils/ state/ promo/ ${screens})
set(rule_state ${above_game} promo/ ${screens})
set(rule_promo ${above_game} ${screens})
set(rule_app ${above_game})
set(rule_app_nav ${above_game} app/shell/ app/setting/ play/ story/ menus/)
set(rule_app_audio ${above_game} app/shell/ app/setting/ play/ story/ menus/)
set(rule_app_setting ${above_game} app/shell/)
set(rule_play ${above_game} app/shell/)
set(rule_story ${above_game} app/shell/)
set(rule_menus ${above_game} app/shell/)

set(checked engine utils bridge state promo app/nav app/audio app/setting app/shell play story menus)
set(violations 0)
foreach(folder IN LISTS checked)
  string(REPLACE "/" "_" key ${folder})
  if(DEFINED rule_${key})
    set(forbidden ${rule_${key}})
  else()
    set(forbidden ${rule_app})
  endif()
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
      foreach(prefix IN LISTS forbidden)
        string(FIND "${target}" "${prefix}" at)
        if(at EQUAL 0)
          file(RELATIVE_PATH shown ${ROOT} ${file})
          message("layers: ${shown} includes ${target} (${folder}/ may not include ${prefix})")
          math(EXPR violations "${violations} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "layers: ${violations} include(s) reach up a layer")
endif()
message(STATUS "layers: every include points down")
