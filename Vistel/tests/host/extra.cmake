# The page around the real control, driven with QTest; the login against
# the real recorder: the vigil daemon on a sandbox root recording fake
# Vivotek cameras, started by the recorder's end-to-end rig.
set(rig ${PROJECT_SOURCE_DIR}/vigil/tests)
target_sources(${target} PRIVATE ${rig}/recorder/RecorderRig.cpp ${rig}/recorder/ScriptedRtspCamera.cpp
                                 ${rig}/IPCamNAS/Vivotek/VivoFakeCamera.cpp)
target_link_libraries(${target} PRIVATE camkittest testsupport servers record RTSPClient core)
target_compile_definitions(${target} PRIVATE VIGIL_BINARY="$<TARGET_FILE:vigil>"
  VIGIL_RTSP_TEST_SERVER="${rig}/RTSPClient/tools/rtsp_test_server.py")
add_dependencies(${target} vigil vistel-host replon-host)
target_compile_definitions(${target} PRIVATE VISTEL_HOST="$<TARGET_FILE:vistel-host>"
                           REPLON_HOST="$<TARGET_FILE:replon-host>")
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test)
