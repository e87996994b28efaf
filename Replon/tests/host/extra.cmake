# The page around the real control, driven with QTest.
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test)
