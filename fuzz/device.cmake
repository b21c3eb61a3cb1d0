# The software 3D device: render states, a texture and vertex streams from the input.
if(TARGET test_support)
  quorrin_fuzz(device_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_fuzz.cpp DEPS platform test_support)
endif()
