# Our DirectDraw and Direct3D layer with the software 3D device (label platform-3d).
quorrin_test(ddraw_tests
  LABELS platform-3d engine-hostile
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/surface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/directdraw_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raster_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/span_room_test.cpp
  DEPS platform common)
# The span room tests instantiate loops of raster_span.h, which the platform library instantiates
# too: compiled as the library compiles them, with its checks and without fused multiply-adds.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/span_room_test.cpp APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
if(QUORRIN_CHECKS)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/span_room_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS QUORRIN_CHECKS)
endif()

# The PNG images of the helpers need zlib.
target_link_libraries(test_support PUBLIC ZLIB::ZLIB)

quorrin_test(ddraw_scene_tests
  LABELS platform-3d
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scene_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene.cpp
  DEPS platform common)
target_compile_definitions(ddraw_scene_tests PRIVATE DDRAW_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The failed comparison again while goldens are rewritten: it still only compares, and the scene's
# golden is left as it is.
add_test(NAME ddraw_scene_tests_rewriting_goldens
  COMMAND ddraw_scene_tests --gtest_filter=SceneTest.AFailedComparisonLeavesItsImageOutsideTheSources)
set_tests_properties(ddraw_scene_tests_rewriting_goldens PROPERTIES
  LABELS platform-3d ENVIRONMENT QUORRIN_UPDATE_GOLDEN=1)

# The scene in the SDL window (run it by hand; CTest runs it headless for a few frames).
add_executable(ddraw_scene_demo ${CMAKE_CURRENT_LIST_DIR}/scene_demo.cpp ${CMAKE_CURRENT_LIST_DIR}/scene.cpp)
target_link_libraries(ddraw_scene_demo PRIVATE platform common test_support)
add_test(NAME ddraw_scene_demo_headless
  COMMAND ddraw_scene_demo --headless --frames 3 --screenshot ${CMAKE_CURRENT_BINARY_DIR}/scene_demo.png)
set_tests_properties(ddraw_scene_demo_headless PROPERTIES LABELS platform-3d)
quorrin_display_test(ddraw_scene_demo_on_display DEMO ddraw_scene_demo LABELS platform-3d ARGS --frames 3)
