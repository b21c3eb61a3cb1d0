# Runs DEMO in a window on a virtual X display (XVFB_RUN) with the options in ARGS (a ;-list, where
# %WORK% stands for WORK, a fresh copy of the sample installation for this run); it must end well,
# leak reports included.
include(${CMAKE_CURRENT_LIST_DIR}/copy_install.cmake)
string(REPLACE "\\;" ";" args "${ARGS}")
string(REPLACE "%WORK%" "${WORK}" args "${args}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SDL_VIDEODRIVER ${XVFB_RUN} -a ${DEMO} ${args}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${DEMO} on a display failed: ${result}\n${out}")
endif()
