# The player over files the real recorder wrote: the recorder's end-to-end
# rig (the vigil daemon recording fake Vivotek cameras) and the record
# store's own feeder on a moved clock.
set(rig ${PROJECT_SOURCE_DIR}/vigil/tests)
target_sources(${target} PRIVATE ${rig}/recorder/RecorderRig.cpp ${rig}/recorder/ScriptedRtspCamera.cpp
                                 ${rig}/IPCamNAS/Vivotek/VivoFakeCamera.cpp)
target_link_libraries(${target} PRIVATE replon_engine camkittest testsupport servers record RTSPClient)
target_compile_definitions(${target} PRIVATE VIGIL_BINARY="$<TARGET_FILE:vigil>"
  VIGIL_RTSP_TEST_SERVER="${rig}/RTSPClient/tools/rtsp_test_server.py")
# The store checker program, run over what the recorder wrote.
target_compile_definitions(${target} PRIVATE RECORDCHECK_BINARY="$<TARGET_FILE:recordcheck>")
add_dependencies(${target} vigil recordcheck)
# The search dialogs' records over the recorder's days.
target_link_libraries(${target} PRIVATE replon_search)
# The page stand-in of the playback control, driven through its channel.
add_dependencies(${target} replon-host)
target_compile_definitions(${target} PRIVATE REPLON_HOST="$<TARGET_FILE:replon-host>")
# The login dialog's OK against the recorder.
target_link_libraries(${target} PRIVATE replon_control)
# The module as a loader opens it.
add_dependencies(${target} replon)
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(${target} PRIVATE REPLON_MODULE="$<TARGET_FILE:replon>")
# The exports of recorded ranges: the encoders, and libavformat to read them.
target_link_libraries(${target} PRIVATE replon_export PkgConfig::LIBAV)
# The viewer's video grid playing recorded ranges.
target_link_libraries(${target} PRIVATE replon_viewer)

# The date and time search window, driven with synthetic input.
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test)
