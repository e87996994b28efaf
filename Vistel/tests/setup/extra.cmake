# Input goes through QTest; the engine loads the sound library at run time.
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test ${CMAKE_DL_LIBS})
add_dependencies(${target} chimer)
target_compile_definitions(${target} PRIVATE CHIMER_LIBRARY="$<TARGET_FILE:chimer>")
# The viewer's store over the instance's settings file, and Config's wiring.
target_link_libraries(${target} PRIVATE vistel_control)
