# Fixture databases are made with the sqlite3 tool; the loader's day folders
# come from the recorder's record-file writer.
target_link_libraries(${target} PRIVATE testsupport servers record)
# The store checker program, run over what the writer made.
target_compile_definitions(${target} PRIVATE RECORDCHECK_BINARY="$<TARGET_FILE:recordcheck>")
add_dependencies(${target} recordcheck)
