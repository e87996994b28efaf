# The daemon tests of the engine drive a fake 6000-series camera of the
# Vivotek tests, whose frames carry motion and input flags.
target_link_libraries(${target} PRIVATE camkittest)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/IPCamNAS/Vivotek/Vivo6000Fake.cpp)
