# Build rules of the viewing clients, included by the top CMakeLists.txt.
#
# The clients in link order: each may use those listed before it and, of the
# recorder's libraries, base and formats alone. Each client's CMakeLists.txt
# lists its folders in the same way (CLIENT_FOLDERS); scripts/check-layers.sh
# checks the includes against both lists.
set(VIGIL_CLIENT_FOLDERS clientkit Chimer Vistel Replon)
#
# One library per source folder, named after its path in lower case
# (clientkit/net -> clientkit_net, Vistel/live -> vistel_live). Includes are
# written from the top of the checkout ("clientkit/platform/SocketHelper.h") or,
# for the recorder's foundation, from vigil/src ("base/QvString_linux.h").
#
# Tests of <Top>/<sub> are <Top>/tests/<sub>/*_test.cpp, built into one
# program <top>_<sub>_tests and run by CTest with the recorder's tests.

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_library(XVIDCORE_LIBRARY xvidcore REQUIRED)
find_package(X11 REQUIRED)
# Only folders that draw windows link Qt (client_library's QT flag).
find_package(Qt5 REQUIRED COMPONENTS Widgets)

if(VIGIL_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Chimer and the codec libraries are shared libraries that take static
# client libraries in: everything they may link is position independent.
# Of the recorder's libraries the clients link base and formats alone.
set_property(TARGET base formats PROPERTY POSITION_INDEPENDENT_CODE ON)

# client_library(<name> <folder> [SHARED] [QT] [LINKS <targets>...])
# Builds the .cpp files of <folder> (relative to the calling CMakeLists.txt,
# not recursive: a sub-folder is a library of its own). A folder without
# sources yet gives an interface library, so dependants link it already.
# QT links Qt 5 Widgets and runs moc on the folder's headers.
function(client_library name folder)
  cmake_parse_arguments(arg "SHARED;QT" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  set(links ${arg_LINKS})
  if(arg_QT)
    list(APPEND links Qt5::Widgets)
  endif()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/vigil/src)
    target_link_libraries(${name} INTERFACE ${links})
    return()
  endif()
  if(arg_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(arg_QT)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    target_sources(${name} PRIVATE ${hdrs})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/vigil/src)
  target_link_libraries(${name} PUBLIC ${links})
endfunction()

# Every client test runs headless: the test programs' main
# (clientkit/tests/support) sets QT_QPA_PLATFORM=offscreen,
# SDL_AUDIODRIVER=dummy and VIGIL_SOUND_BACKEND=null unless already set, and
# puts HOME and XDG_* under a temporary root of its own, so no test needs a
# display or a sound card or writes to the user's home.
# Reports from the uninstrumented system libraries (Qt, SDL, FFmpeg) that are
# accepted, each with its reason, are in clientkit/tests/lsan.supp and
# tsan.supp; never a report of our own code.
if(VIGIL_SANITIZE STREQUAL "thread")
  set(VIGIL_CLIENT_SUPP_ENV "TSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/clientkit/tests/tsan.supp")
else()
  set(VIGIL_CLIENT_SUPP_ENV "LSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/clientkit/tests/lsan.supp")
endif()

# client_tests(<prefix>): one test program per sub-folder of tests/ (except
# support/ and data/), <prefix>_<sub>_tests, linked with <prefix>_<sub> when
# that library exists and with the client test support (its main). A
# sub-folder's own additions (libraries, definitions) go in its extra.cmake.
function(client_tests prefix)
  if(NOT VIGIL_TESTS)
    return()
  endif()
  file(GLOB subs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
  foreach(sub IN LISTS subs)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/${sub})
    if(NOT IS_DIRECTORY ${dir} OR sub STREQUAL "support" OR sub STREQUAL "data")
      continue()
    endif()
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    if(NOT tests)
      continue()
    endif()
    string(TOLOWER "${prefix}_${sub}" lib)
    set(target ${lib}_tests)
    add_executable(${target} ${tests})
    # Qt's targets compile everything that links them position independent.
    vigil_test_headers(${target} PIC)
    if(TARGET ${lib})
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
    target_link_libraries(${target} PRIVATE clienttestsupport GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE CLIENT_TEST_DATA_DIR="${dir}/data")
    if(EXISTS ${dir}/extra.cmake)
      include(${dir}/extra.cmake)
    endif()
    # gtest_discover_tests passes one value per property (a list would be
    # split), so the suppressions of the one sanitizer in use go in; the
    # headless environment is set by the test programs' main.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT 300 LABELS client ENVIRONMENT_MODIFICATION "${VIGIL_CLIENT_SUPP_ENV}")
    vigil_whole_program_test(${target} ENVIRONMENT_MODIFICATION "${VIGIL_CLIENT_SUPP_ENV}")
  endforeach()
endfunction()
