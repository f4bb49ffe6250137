# The engine and the collection command keep no state of the process: no
# variable at namespace scope that a run could change (constants are constexpr
# and land in read-only data).
#
#   cmake -DNM=nm -DLIBRARY=<static library> -DKNOWN=<names> -P static_state_check.cmake
#
# lists every object the library defines in writable data (.data, .bss and the
# thread-local .tdata, .tbss; not .data.rel.ro, which the loader makes
# read-only), leaving out what the compiler makes (exception references, guard
# variables, sanitizer data) and the statics inside functions (tables built on
# first use). The list must be exactly KNOWN: a new variable fails, and so does
# a known one that has gone, so that KNOWN is emptied as they go.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -C --format=sysv --defined-only ${LIBRARY}
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}:\n${errors}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  # name | value | class | type | size | line | section
  if(NOT line MATCHES "^([^|]*)\\|[^|]*\\|[^|]*\\|([^|]*)\\|[^|]*\\|[^|]*\\|(.*)$")
    continue()
  endif()
  string(STRIP "${CMAKE_MATCH_1}" name)
  string(STRIP "${CMAKE_MATCH_2}" type)
  string(STRIP "${CMAKE_MATCH_3}" section)
  if(NOT type MATCHES "^(OBJECT|TLS)$" OR NOT section MATCHES "^\\.(data|bss|tdata|tbss)"
     OR section MATCHES "^\\.data\\.rel\\.ro")
    continue()
  endif()
  # A static inside a function is named after the function: "f(int)::table".
  string(REPLACE "(anonymous namespace)" "{anonymous}" scope "${name}")
  if(name MATCHES "^(DW\\.ref\\.|guard variable for |__)" OR scope MATCHES "\\)( const)?::")
    continue()
  endif()
  list(APPEND found "${name}")
endforeach()
list(REMOVE_DUPLICATES found)
list(SORT found)
set(known ${KNOWN})
list(SORT known)

set(report "")
foreach(name IN LISTS found)
  if(NOT name IN_LIST known)
    string(APPEND report "  mutable at namespace scope: ${name}\n")
  endif()
endforeach()
foreach(name IN LISTS known)
  if(NOT name IN_LIST found)
    string(APPEND report "  listed as known but gone (take it off the list): ${name}\n")
  endif()
endforeach()
if(NOT report STREQUAL "")
  message(FATAL_ERROR "${LIBRARY}:\n${report}")
endif()
list(JOIN found ", " shown)
if(shown STREQUAL "")
  set(shown "none")
endif()
message(STATUS "Writable variables at namespace scope in ${LIBRARY}: ${shown}")
