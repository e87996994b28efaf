# The module as a loader opens it, and the host program the channel tests
# drive.
add_dependencies(${target} vistel vistel-host)
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(${target} PRIVATE VISTEL_MODULE="$<TARGET_FILE:vistel>"
                           VISTEL_HOST="$<TARGET_FILE:vistel-host>")
