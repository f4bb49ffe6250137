# The engine and the collection command keep no state of the process: no
# variable that a run could change, at namespace scope or inside a function
# (constants are constexpr and land in read-only data; a table built on first use
# and then only read is a static const of its function).
#
#   cmake -DNM=nm -DLIBRARY=<static library> -DKNOWN=<names> -DSOURCES=<dir>
#         -P static_state_check.cmake
#
# lists every object the library defines in writable data (.data, .bss and the
# thread-local .tdata, .tbss; not .data.rel.ro, which the loader makes
# read-only), leaving out what the compiler makes (exception references, guard
# variables, sanitizer data). Outside functions the list must be exactly KNOWN:
# a new variable fails, and so does a known one that has gone, so that KNOWN is
# emptied as they go. A static inside a function, which lands in writable data
# when it is built at run time, must be declared const (or constexpr) wherever
# the sources of SOURCES declare a static of its name.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -C --format=sysv --defined-only ${LIBRARY}
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}:\n${errors}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
set(locals "")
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
  if(name MATCHES "^(DW\\.ref\\.|guard variable for |__)")
    continue()
  endif()
  if(scope MATCHES "\\)( const)?::")
    string(REGEX REPLACE "^.*::" "" variable "${scope}")
    string(REGEX REPLACE "\\[abi:[^]]*\\]$" "" variable "${variable}")
    list(APPEND locals "${variable}|${name}")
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

# A static of a function: every declaration of its name must say const.
file(GLOB_RECURSE sources ${SOURCES}/*.cpp ${SOURCES}/*.h)
list(REMOVE_DUPLICATES locals)
set(readOnly "")
foreach(local IN LISTS locals)
  string(REGEX MATCH "^[^|]*" variable "${local}")
  string(REGEX REPLACE "^[^|]*\\|" "" name "${local}")
  set(declarations "")
  foreach(file IN LISTS sources)
    file(STRINGS ${file} found_lines REGEX "(^|[^A-Za-z0-9_])static[ \t].*[^A-Za-z0-9_]${variable}[ \t]*[=;({[]")
    list(APPEND declarations ${found_lines})
  endforeach()
  set(mutable "")
  # A line is split at its semicolons: the declaration is the part before one.
  foreach(declaration IN LISTS declarations)
    if(declaration MATCHES "static" AND NOT declaration MATCHES "static[ \t]+([a-z_]+[ \t]+)*(const|constexpr)[ \t]")
      set(mutable "${declaration}")
    endif()
  endforeach()
  if(declarations STREQUAL "")
    string(APPEND report "  inside a function, its declaration not found in ${SOURCES}: ${name}\n")
  elseif(NOT mutable STREQUAL "")
    string(STRIP "${mutable}" mutable)
    string(APPEND report "  mutable inside a function: ${name} (${mutable})\n")
  else()
    list(APPEND readOnly "${name}")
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
list(LENGTH readOnly tables)
message(STATUS "Tables built once inside functions, const: ${tables}")
