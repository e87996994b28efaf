# The recorder's playback server in process answers the engine's requests.
target_link_libraries(${target} PRIVATE testsupport servers record)
