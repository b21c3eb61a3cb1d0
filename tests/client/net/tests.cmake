# The network client's lower half: catalogue and bodies, rings and framing, the socket layer,
# the client tables, against the scripted game service on loopback.
quorrin_test(net_core_tests
  LABELS net-core net-link net-buffers
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/net_catalogue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_bodies_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/socket_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_framing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_link_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_hostile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/client_tables_test.cpp
  DEPS client platform common)

# game_service: the scripted service as a program, for running game by hand (README).
add_executable(game_service ${CMAKE_CURRENT_LIST_DIR}/game_service_main.cpp)
target_link_libraries(game_service PRIVATE test_support)

# The upper half: dispatch, handlers, senders, waits and entry against the service.
quorrin_test(net_messages_tests
  LABELS net-messages net-link
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/net_messages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_arena_test.cpp
  DEPS client platform common tools_writers)

# The datagram socket's room and the service's ports: crowds, bursts, junk ahead of a frame; the
# service as a program whose port is held.
quorrin_test(net_buffers_tests
  LABELS net-buffers net-link
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/net_buffers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_service_program_test.cpp
  DEPS client platform common)
target_compile_definitions(net_buffers_tests PRIVATE GAME_SERVICE_PROGRAM="$<TARGET_FILE:game_service>"
  WITH_GAME_SERVICE="${PROJECT_SOURCE_DIR}/scripts/with_game_service")
add_dependencies(net_buffers_tests game_service)
