# Fixtures made by ffmpeg at test time (the camera tests' media maker) and
# record files from the playback server tests' writer; ffprobe and
# libavformat read what the export wrote.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/vigil/tests/camera/support/CameraTestMedia.cpp)
target_link_libraries(${target} PRIVATE testsupport servers record PkgConfig::LIBAV)
# The stamp checker tool the export stamps are checked with.
target_compile_definitions(${target} PRIVATE VISTEL_STAMPCHECK="$<TARGET_FILE:vistel-stampcheck>")
add_dependencies(${target} vistel-stampcheck)
# The viewer's export command and overlay run the engine's exports here.
target_link_libraries(${target} PRIVATE replon_viewer)
