# Each program in PROGRAMS (a ;-list of paths) answers --help with its usage on standard output and
# exit code 0, doing nothing else, and refuses an option it does not know with exit code 2.
string(REPLACE "\\;" ";" programs "${PROGRAMS}")
foreach(program ${programs})
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${program} --help TIMEOUT 20
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out MATCHES "^usage: ${name} ")
    message(SEND_ERROR "${name} --help: ${result}\n${out}${err}")
  endif()
  execute_process(COMMAND ${program} --no-such-option TIMEOUT 20
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 2 OR NOT err MATCHES "unknown option --no-such-option")
    message(SEND_ERROR "${name} --no-such-option: ${result}\n${out}${err}")
  endif()
endforeach()
