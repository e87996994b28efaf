# The tests load the library as the live view does, by path at run time.
add_dependencies(${target} chimer)
target_compile_definitions(${target} PRIVATE CHIMER_LIBRARY="$<TARGET_FILE:chimer>")
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
