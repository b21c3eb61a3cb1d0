# The device fuzz target's work budget, through the target itself (label fuzz).
quorrin_test(device_fuzz_tests
  LABELS fuzz
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/device_fuzz_test.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/device_fuzz.cpp
  DEPS platform common)
target_compile_definitions(device_fuzz_tests PRIVATE DEVICE_SEED_DIR="${PROJECT_SOURCE_DIR}/fuzz/seeds/device_fuzz")
