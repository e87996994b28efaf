# The store checker program, run by the checker test.
target_compile_definitions(${target} PRIVATE RECORDCHECK_BINARY="$<TARGET_FILE:recordcheck>")
add_dependencies(${target} recordcheck)

# The recording process the crash test kills and restarts.
add_executable(record_crash_child ${CMAKE_CURRENT_SOURCE_DIR}/record/crash/RecordCrashChild.cpp)
target_include_directories(record_crash_child PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(record_crash_child PRIVATE testsupport record GTest::gtest)
target_compile_definitions(${target} PRIVATE RECORD_CRASH_CHILD="$<TARGET_FILE:record_crash_child>")
add_dependencies(${target} record_crash_child)
