# The camera-family tests run against the kit's fake cameras. Their
# personalities (every .cpp under this folder that is not a test file) are
# compiled into the program.
target_link_libraries(${target} PRIVATE camkittest)
file(GLOB_RECURSE ipcam_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
list(FILTER ipcam_support EXCLUDE REGEX "_test\\.cpp$")
if(ipcam_support)
  target_sources(${target} PRIVATE ${ipcam_support})
endif()
