# The command flow writes the viewer's marker files through app/.
target_link_libraries(${target} PRIVATE replon_app)
