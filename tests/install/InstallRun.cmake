# Installs the build into WORK/prefix and runs the installed program (see CMakeLists.txt).
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

foreach(file bin/sorvel share/sorvel/assets/base0.plist share/sorvel/assets/fonts/boku2bold.ttf
             share/sorvel/demo.script share/icons/hicolor/256x256/apps/sorvel.png
             share/applications/sorvel.desktop)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install has no ${file}")
  endif()
endforeach()
file(READ ${prefix}/share/applications/sorvel.desktop entry)
foreach(line "Exec=\"${prefix}/bin/sorvel\"" "Icon=sorvel" "Type=Application")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()

execute_process(
  COMMAND ${prefix}/bin/sorvel --headless --log-level debug --data-dir ${WORK}/data
          --screenshot-dir ${WORK}/shots --script ${SCRIPT}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed program failed (${result}):\n${output}")
endif()
string(FIND "${output}" "assets in ${prefix}/share/sorvel/assets" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed program did not use its installed pack:\n${output}")
endif()
if(NOT EXISTS ${WORK}/shots/title.png)
  message(FATAL_ERROR "the installed program drew no title")
endif()
