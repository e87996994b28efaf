# The engine loads the sound library at run time, as the control does.
add_dependencies(${target} chimer)
target_compile_definitions(${target} PRIVATE CHIMER_LIBRARY="$<TARGET_FILE:chimer>")
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
