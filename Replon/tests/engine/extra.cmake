# The record-file fixtures are the playback server tests' writer.
target_link_libraries(${target} PRIVATE testsupport servers record)
