# Helpers shared by every folder.

# sorvel_library(NAME DIRS dir... [EXCLUDE dir...] [DEPS target...])
# A static library of every .cpp under the given folders (relative to the project root), less
# those under the EXCLUDE folders (a library of their own).
function(sorvel_library name)
  cmake_parse_arguments(arg "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS arg_DIRS)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "sorvel_library(${name}): no folder ${dir}")
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${SORVEL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
endfunction()

# sorvel_tests(NAME DIR dir [GL] [DEPS target...])
# One GoogleTest binary of every .cpp under tests/<dir>, registered case by case with CTest.
# GL: the binary opens OpenGL contexts (keeps Mesa's driver readable for LeakSanitizer).
function(sorvel_tests name)
  cmake_parse_arguments(arg "GL" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${arg_DIR}/*.cpp)
  if(arg_GL)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/gl/MesaLeakPins.cpp)
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${SORVEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${arg_DEPS} sorvel_test_support sorvel_test_main GTest::gmock GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()

# sorvel_bench(NAME SOURCES file... [DEPS target...])
function(sorvel_bench name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_compile_options(${name} PRIVATE ${SORVEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${arg_DEPS} benchmark::benchmark)
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order.
macro(sorvel_add_subfolders)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    get_filename_component(_folder ${_child} DIRECTORY)
    add_subdirectory(${_folder})
  endforeach()
endmacro()
