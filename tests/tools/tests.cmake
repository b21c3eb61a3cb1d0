# The sample installation's builder: what a rebuild keeps of a played installation, and the copies
# tests start from.
quorrin_test(mkinstall_tests
  LABELS tools game-flow
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mkinstall_test.cpp
  DEPS common)
target_compile_definitions(mkinstall_tests PRIVATE
  MKINSTALL_PROGRAM="$<TARGET_FILE:mkinstall>"
  CMAKE_PROGRAM="${CMAKE_COMMAND}"
  COPY_INSTALL_SCRIPT="${PROJECT_SOURCE_DIR}/tests/support/copy_install.cmake")
add_dependencies(mkinstall_tests mkinstall)
