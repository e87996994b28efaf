# Window tests drive the dialogs and the event grid with synthetic input.
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test)
# The grid tests drive the engine over the playback server tests' record files.
target_link_libraries(${target} PRIVATE testsupport servers record)
# The viewer's page commands reach it through the control above it.
target_link_libraries(${target} PRIVATE replon_control)
