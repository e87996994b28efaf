# The recorder's end-to-end tests run the real daemon against fake Vivotek
# cameras whose streams come from the RTSP client tests' GStreamer server.
target_link_libraries(${target} PRIVATE camkittest)
file(GLOB recorder_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
list(FILTER recorder_support EXCLUDE REGEX "_test\\.cpp$")
target_sources(${target} PRIVATE ${recorder_support} ${CMAKE_CURRENT_SOURCE_DIR}/IPCamNAS/Vivotek/VivoFakeCamera.cpp)
target_compile_definitions(${target} PRIVATE
  VIGIL_RTSP_TEST_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/RTSPClient/tools/rtsp_test_server.py")
# Each test runs a daemon for tens of seconds: a label to pick or skip them.
set(folder_test_labels end_to_end)
