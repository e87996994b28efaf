# The live engine against the real recorder: the vigil daemon on a sandbox
# root recording fake Vivotek cameras, started by the recorder's end-to-end rig.
set(rig ${PROJECT_SOURCE_DIR}/vigil/tests)
target_sources(${target} PRIVATE ${rig}/recorder/RecorderRig.cpp ${rig}/recorder/ScriptedRtspCamera.cpp
                                 ${rig}/IPCamNAS/Vivotek/VivoFakeCamera.cpp)
target_link_libraries(${target} PRIVATE vistel_emap vistel_viewer vistel_live vistel_model camkittest testsupport servers record RTSPClient core)
target_link_libraries(${target} PRIVATE vistel_posui)  # the POS windows
target_compile_definitions(${target} PRIVATE VIGIL_BINARY="$<TARGET_FILE:vigil>"
  VIGIL_RTSP_TEST_SERVER="${rig}/RTSPClient/tools/rtsp_test_server.py")
add_dependencies(${target} vigil)
# The fake serial box of the recorder's tests finds its script beside the
# recorder's POS tests.
target_compile_definitions(${target} PRIVATE VIGIL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/vigil/tests/POS/data")
# The page stand-in of the live-view control, driven through its channel.
add_dependencies(${target} vistel-host)
target_compile_definitions(${target} PRIVATE VISTEL_HOST="$<TARGET_FILE:vistel-host>")
# The viewer window is driven with QTest.
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test)
# The setup pages against the daemon.
target_link_libraries(${target} PRIVATE vistel_setup)
# The recorder's command tool, for changes made on the recorder's side.
add_dependencies(${target} vigilctl)
target_compile_definitions(${target} PRIVATE VIGILCTL_BINARY="$<TARGET_FILE:vigilctl>")

# The scripted recorder CGI of the POS-settings control's run.
target_compile_definitions(${target} PRIVATE VISTEL_FAKE_POS_CGI="${PROJECT_SOURCE_DIR}/Vistel/tests/pos/data/fake_pos_cgi.py")
target_link_libraries(${target} PRIVATE vistel_control)
# The appliance's default files that the run command copies to its root.
target_compile_definitions(${target} PRIVATE VIGIL_SANDBOX_DIR="${PROJECT_SOURCE_DIR}/sandbox")
