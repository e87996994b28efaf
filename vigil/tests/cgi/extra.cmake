# Auto-detection is tried against the Vivotek fake camera of the camera-family
# tests; the real daemon runs once for the status commands.
target_link_libraries(${target} PRIVATE camkittest)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/IPCamNAS/Vivotek/VivoFakeCamera.cpp)
