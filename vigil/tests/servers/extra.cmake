# The replay camera family steers the cameras of the PTZ method tests.
target_sources(${target} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../camera/support/ReplayCam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../camera/support/CameraTestMedia.cpp)
