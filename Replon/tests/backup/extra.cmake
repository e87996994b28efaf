# The command flow writes the viewer's marker files through control/.
target_link_libraries(${target} PRIVATE replon_control)
