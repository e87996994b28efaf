# The camera-family tests run against the kit's fake cameras.
target_link_libraries(${target} PRIVATE camkittest)
