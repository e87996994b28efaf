# The record-file fixtures are the playback server tests' writer.
target_link_libraries(${target} PRIVATE testsupport servers record)
# The progress dialog is also shown in the clients' Qt window.
target_link_libraries(${target} PRIVATE clientkit_ui Qt5::Test)
