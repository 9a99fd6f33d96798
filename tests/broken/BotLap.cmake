# The bot plays a lap of the real program from a copy of the asset pack with files taken out
# (see CMakeLists.txt): it must end the lap, and the log must say once what the pack lacks.
# PROGRAM, PACK (the whole pack), WORK, REMOVE (paths in the pack, ","-separated), REPORT (a
# line the log must hold exactly once), DRAW_EVERY.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data)
file(COPY ${PACK}/ DESTINATION ${WORK}/pack)
string(REPLACE "," ";" REMOVE "${REMOVE}")
foreach(path IN LISTS REMOVE)
  if(NOT EXISTS ${WORK}/pack/${path})
    message(FATAL_ERROR "${path} is not in the pack")
  endif()
  file(REMOVE ${WORK}/pack/${path})
endforeach()
execute_process(
  COMMAND ${PROGRAM} --headless --bot 1 --bot-seed 5 --draw-every ${DRAW_EVERY}
          --assets ${WORK}/pack --data-dir ${WORK}/data
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
string(LENGTH "${output}" length)
set(tail "${output}")
if(length GREATER 6000)
  math(EXPR start "${length} - 6000")
  string(SUBSTRING "${output}" ${start} -1 tail)
endif()
if(NOT result EQUAL 0 OR NOT output MATCHES "bot: lap 1 ended with ending")
  message(FATAL_ERROR "the bot did not end its lap (${result}):\n${tail}")
endif()
string(REGEX MATCHALL "${REPORT}" reports "${output}")
list(LENGTH reports count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the log says \"${REPORT}\" ${count} times, not once:\n${tail}")
endif()
