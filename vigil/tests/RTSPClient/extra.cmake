# The RTSP client tests share a helper file and decode JPEG frames with libjpeg.
find_package(JPEG REQUIRED)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/RtspTestUtil.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
target_link_libraries(${target} PRIVATE JPEG::JPEG)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/JpegCodec.cpp)
