# Input goes through QTest; the engine loads the sound library at run time.
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test ${CMAKE_DL_LIBS})
add_dependencies(${target} chimer)
target_compile_definitions(${target} PRIVATE CHIMER_LIBRARY="$<TARGET_FILE:chimer>")
# The snapshot tests run the stamp checker.
add_dependencies(${target} vistel-stampcheck)
target_compile_definitions(${target} PRIVATE VISTEL_STAMPCHECK="$<TARGET_FILE:vistel-stampcheck>")
# The default alarm sound as the build writes it beside vistel-host.
add_dependencies(${target} vistel_alarm_wav)
target_compile_definitions(${target} PRIVATE VISTEL_HOST_FOLDER="$<TARGET_FILE_DIR:vistel-host>")
