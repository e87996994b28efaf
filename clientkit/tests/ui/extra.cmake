# Window tests drive the kit's controls with synthetic mouse and key input.
find_package(Qt5 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt5::Test)
