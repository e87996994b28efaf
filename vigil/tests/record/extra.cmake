# The store checker program, run by the checker test.
target_compile_definitions(${target} PRIVATE RECORDCHECK_BINARY="$<TARGET_FILE:recordcheck>")
add_dependencies(${target} recordcheck)
