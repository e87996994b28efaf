# Auto-detection is tried against the Vivotek fake camera of the camera-family
# tests; the real daemon runs once for the status commands.
target_link_libraries(${target} PRIVATE camkittest)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/IPCamNAS/Vivotek/VivoFakeCamera.cpp)
# The recording commands run once end to end: the real daemon records the
# fake Vivotek camera, whose stream comes from the RTSP tests' GStreamer
# server.
target_compile_definitions(${target} PRIVATE
  VIGIL_RTSP_TEST_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/RTSPClient/tools/rtsp_test_server.py")
# The event and mail commands run once end to end: the daemon hears
# "ARCHIVE" from vigilctl.
target_compile_definitions(${target} PRIVATE VIGILCTL_BINARY="$<TARGET_FILE:vigilctl>")
add_dependencies(${target} vigilctl)
# The commands ask some families their own questions through the registry's
# lookup: the test program installs the daemon's lookup rows, as every role
# of the program does at its start.
target_link_libraries(${target} PRIVATE daemon)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cgi/FamilyLookupRows.cpp)
