# The product's libraries in a batched build: the standard headers they use
# most, and Qt's widgets for those that draw, are parsed once for the whole
# build instead of once per batch (some 60 % of a batch's compile went to
# parsing headers). A build without batches (-DVIGIL_UNITY=OFF) keeps every
# source file on its own includes, and scripts/check-headers.sh compiles
# each header without this.
#
# A precompiled header serves only code compiled as it was, so there is one
# for position dependent code, one for position independent code and one
# with Qt, each an object library of its own that every library of its kind
# reuses.
set(vigil_product_pch_headers <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
    <functional> <map> <memory> <mutex> <set> <string> <thread> <utility> <vector>)

function(vigil_product_pch_host host)
  if(TARGET ${host})
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/${host}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The product libraries' precompiled header is built with this file.\n")
  endif()
  add_library(${host} OBJECT ${src})
  set(headers ${vigil_product_pch_headers})
  if(host STREQUAL "vigil_product_pch_qt")
    # Qt's own flags (position independent code, its module defines), which
    # every library that links it has.
    target_link_libraries(${host} PRIVATE Qt5::Widgets)
    list(APPEND headers <QtWidgets>)
  elseif(host STREQUAL "vigil_product_pch_pic")
    set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  if(NOT host STREQUAL "vigil_product_pch")
    # SDL's flags define it for the libraries that link SDL, and GCC takes a
    # precompiled header only where it is defined as it was for the header.
    target_compile_definitions(${host} PRIVATE _REENTRANT)
  endif()
  target_precompile_headers(${host} PRIVATE ${headers})
endfunction()

function(vigil_product_pch dirs)
  foreach(dir IN LISTS dirs)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(source_dir ${target} SOURCE_DIR)
      if(NOT type MATCHES "^(STATIC|SHARED)_LIBRARY$" OR source_dir MATCHES "/(tests|bench|fuzz)(/|$)")
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      if(source_dir MATCHES "/(clientkit|Chimer|Vistel|Replon)(/|$)")
        # What links a client's windows is compiled position independent by
        # Qt's flags already; the property says so to the choice below.
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      endif()
      get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
      if("Qt5::Widgets" IN_LIST links)
        set(host vigil_product_pch_qt)
      elseif(pic)
        set(host vigil_product_pch_pic)
      else()
        set(host vigil_product_pch)
      endif()
      vigil_product_pch_host(${host})
      if(NOT host STREQUAL "vigil_product_pch")
        target_compile_definitions(${target} PRIVATE _REENTRANT)
      endif()
      target_precompile_headers(${target} REUSE_FROM ${host})
    endforeach()
  endforeach()
endfunction()
