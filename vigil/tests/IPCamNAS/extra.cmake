# The camera-family tests run against the kit's fake cameras. Their
# personalities (every .cpp under this folder that is not a test file) are
# compiled into the program.
target_link_libraries(${target} PRIVATE camkittest)
# Dormant families are in no shipped table, so the daemon does not bring
# their libraries: link every family folder's library.
file(GLOB ipcam_families LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/vigil/src/IPCamNAS
     ${PROJECT_SOURCE_DIR}/vigil/src/IPCamNAS/*)
foreach(family IN LISTS ipcam_families)
  if(TARGET ${family})
    target_link_libraries(${target} PRIVATE ${family})
  endif()
endforeach()
file(GLOB_RECURSE ipcam_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
list(FILTER ipcam_support EXCLUDE REGEX "_test\\.cpp$")
if(ipcam_support)
  target_sources(${target} PRIVATE ${ipcam_support})
endif()
# Drivers that stream over RTSP are tested against the RTSP client's
# GStreamer test server.
target_compile_definitions(${target} PRIVATE
  VIGIL_RTSP_TEST_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/RTSPClient/tools/rtsp_test_server.py")
