# The replay camera family and the media helpers shared by the camera tests.
target_sources(${target} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/support/ReplayCam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/CameraTestMedia.cpp)
