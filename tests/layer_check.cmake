# The layers as the build holds them, tried one include at a time.
#
#   cmake -DCOMPILER=c++ -DROOTS=<file> -DHEADER=<name> -DEXPECT=found|missing -DWORK=<dir>
#         -P layer_check.cmake
#     compiles a file that holds only `#include HEADER` with the include roots
#     that a library's own sources get (the file ROOTS sets INCLUDES), and passes
#     when the header is found (EXPECT=found) or when it is not (EXPECT=missing:
#     the compiler must stop at a missing header, not at anything else).
#   cmake -DSOURCES=<dir>;<dir>... -P layer_check.cmake
#     passes when no include of those folders climbs out of them ("../x.h",
#     "/abs/x.h") or leaves out its folder ("x.h", found beside the file), which
#     would slip past the include roots.

cmake_minimum_required(VERSION 3.25)

if(DEFINED SOURCES)
  # The folders may come as one argument with escaped separators.
  string(REPLACE "\\;" ";" SOURCES "${SOURCES}")
  set(climbing "")
  foreach(dir IN LISTS SOURCES)
    file(GLOB_RECURSE files ${dir}/*.h ${dir}/*.cpp)
    if(files STREQUAL "")
      message(FATAL_ERROR "No sources in ${dir}")
    endif()
    foreach(file IN LISTS files)
      # A quoted include without its folder ("page_writer.h") is found beside the
      # file that includes it, whatever the roots say.
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*([\"<](\\.\\.|/)|\"[^/\"]*\")")
      foreach(line IN LISTS lines)
        string(APPEND climbing "${file}: ${line}\n")
      endforeach()
    endforeach()
  endforeach()
  if(NOT climbing STREQUAL "")
    message(FATAL_ERROR "Includes that climb out of their folder:\n${climbing}")
  endif()
  message(STATUS "No include climbs out of its folder")
  return()
endif()

include(${ROOTS})
set(args -std=c++20 -fPIC -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND args -I${dir})
endforeach()
if(HEADER MATCHES "^<")
  set(line "#include ${HEADER}")
  string(REGEX REPLACE "^<(.*)>$" "\\1" name "${HEADER}")
else()
  set(line "#include \"${HEADER}\"")
  set(name "${HEADER}")
endif()
string(MAKE_C_IDENTIFIER "${name}" stem)
file(MAKE_DIRECTORY ${WORK})
set(probe ${WORK}/${stem}.cpp)
file(WRITE ${probe} "${line}\n")
execute_process(COMMAND ${COMPILER} ${args} ${probe} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)

if(EXPECT STREQUAL "found")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile here, but:\n${out}")
  endif()
  message(STATUS "${HEADER} is seen")
elseif(EXPECT STREQUAL "missing")
  if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiles here, but this layer must not see it")
  endif()
  # A header by its full path (qt6/QtCore/qstring.h) is found by the system's
  # folders, and then stops at the first header of its own that it includes.
  # GCC says "x.h: No such file or directory", clang "'x.h' file not found".
  set(missingHeader "fatal error: [^\n]*(: No such file or directory| file not found)")
  if(NOT out MATCHES "${missingHeader}")
    message(FATAL_ERROR "${HEADER} failed to compile, but not for a missing header:\n${out}")
  endif()
  string(REGEX MATCH "${missingHeader}" missing "${out}")
  message(STATUS "${HEADER} refused: ${missing}")
else()
  message(FATAL_ERROR "EXPECT must be found or missing")
endif()
