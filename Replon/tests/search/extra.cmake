# The recorder's playback server in process answers the engine's requests.
target_link_libraries(${target} PRIVATE testsupport servers record)
# The timeline, the event grid and the search dialog with synthetic input.
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test)
