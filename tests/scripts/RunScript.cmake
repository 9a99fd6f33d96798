# Plays one script with the real program on a fresh data folder (see CMakeLists.txt).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data ${WORK}/screens)
if(IS_DIRECTORY ${DATA})
  file(COPY ${DATA}/ DESTINATION ${WORK}/data)
endif()
# The game's trace comes with the output of a failed run. ARGS: more arguments for the
# program, separated by spaces (a window size, say).
separate_arguments(extra UNIX_COMMAND "${ARGS}")
execute_process(
  COMMAND ${PROGRAM} --headless --log-level debug --data-dir ${WORK}/data
          --screenshot-dir ${WORK}/screens --script ${SCRIPT} ${extra}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  string(LENGTH "${output}" length)
  if(length GREATER 6000)
    math(EXPR start "${length} - 6000")
    string(SUBSTRING "${output}" ${start} -1 output)
  endif()
  message(FATAL_ERROR "${SCRIPT} failed (${result}):\n${output}")
endif()
