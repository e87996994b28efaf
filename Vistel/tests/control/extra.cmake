# The module as a loader opens it, and the host program the channel tests
# drive.
add_dependencies(${target} vistel vistel-host)
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(${target} PRIVATE VISTEL_MODULE="$<TARGET_FILE:vistel>"
                           VISTEL_HOST="$<TARGET_FILE:vistel-host>")
# The scripted recorder CGI of the POS-settings control's runs.
target_compile_definitions(${target} PRIVATE VISTEL_FAKE_POS_CGI="${PROJECT_SOURCE_DIR}/Vistel/tests/pos/data/fake_pos_cgi.py")
