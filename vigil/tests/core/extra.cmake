# The daemon tests also drive the command-sender tool.
add_dependencies(${target} vigilctl)
target_compile_definitions(${target} PRIVATE VIGILCTL_BINARY="$<TARGET_FILE:vigilctl>")
