# The viewing clients end to end: each host a child process on its channel,
# against the recorder's end-to-end rig (the vigil daemon recording fake
# Vivotek cameras) and, for POS settings, the recorder's CGI under the CGI
# tests' web server.
set(rig ${PROJECT_SOURCE_DIR}/vigil/tests)
target_sources(${target} PRIVATE ${rig}/recorder/RecorderRig.cpp ${rig}/recorder/ScriptedRtspCamera.cpp
                                 ${rig}/IPCamNAS/Vivotek/VivoFakeCamera.cpp)
target_link_libraries(${target} PRIVATE vistel_pos camkittest testsupport servers record RTSPClient core)
target_compile_definitions(${target} PRIVATE VIGIL_BINARY="$<TARGET_FILE:vigil>"
  VIGIL_RTSP_TEST_SERVER="${rig}/RTSPClient/tools/rtsp_test_server.py"
  VIGIL_SANDBOX_DIR="${PROJECT_SOURCE_DIR}/sandbox")
add_dependencies(${target} vigil vistel-host replon-host vistel-stampcheck)
target_compile_definitions(${target} PRIVATE VISTEL_HOST="$<TARGET_FILE:vistel-host>"
  REPLON_HOST="$<TARGET_FILE:replon-host>" VISTEL_STAMPCHECK="$<TARGET_FILE:vistel-stampcheck>")
# The POS-settings control in this process, its windows driven with QTest,
# the fake serial box of the recorder's POS tests (its script beside them).
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE vistel_control vistel_posui Qt5::Test)
target_compile_definitions(${target} PRIVATE VIGIL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/vigil/tests/POS/data")
