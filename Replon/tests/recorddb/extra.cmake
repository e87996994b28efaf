# Fixture databases are made with the sqlite3 tool; the loader's day folders
# come from the recorder's record-file writer.
target_link_libraries(${target} PRIVATE testsupport servers record)
