# The fake serial box of the recorder's tests (vigil/tests/support) serves
# here too; it finds its script beside the recorder's POS tests.
target_link_libraries(${target} PRIVATE testsupport)
target_compile_definitions(${target} PRIVATE VIGIL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/vigil/tests/POS/data")
