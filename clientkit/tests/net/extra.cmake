# The recorder's own password scrambling and PTZ settings writer check what
# the client sends and reads.
target_link_libraries(${target} PRIVATE core)
