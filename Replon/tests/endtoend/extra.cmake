# The clients end to end: the hosts as child processes against the
# recorder's end-to-end rig (the vigil daemon recording fake Vivotek
# cameras), with the store checker and the stamp checker.
set(rig ${PROJECT_SOURCE_DIR}/vigil/tests)
target_sources(${target} PRIVATE ${rig}/recorder/RecorderRig.cpp ${rig}/recorder/ScriptedRtspCamera.cpp
                                 ${rig}/IPCamNAS/Vivotek/VivoFakeCamera.cpp)
target_link_libraries(${target} PRIVATE camkittest testsupport servers record RTSPClient replon_backup
                                        PkgConfig::LIBAV)
target_compile_definitions(${target} PRIVATE VIGIL_BINARY="$<TARGET_FILE:vigil>"
  VIGIL_RTSP_TEST_SERVER="${rig}/RTSPClient/tools/rtsp_test_server.py"
  RECORDCHECK_BINARY="$<TARGET_FILE:recordcheck>" REPLON_HOST="$<TARGET_FILE:replon-host>"
  VISTEL_HOST="$<TARGET_FILE:vistel-host>" VISTEL_STAMPCHECK="$<TARGET_FILE:vistel-stampcheck>")
add_dependencies(${target} vigil recordcheck replon-host vistel-host vistel-stampcheck)
# The screenshot script, run over the rig's recorder.
target_compile_definitions(${target} PRIVATE VIGIL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
