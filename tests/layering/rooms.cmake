# Checks the rooms of the add-on's sources (Src/): every include of another
# room's header runs downward, and no source file grows past 500 lines.
#
#   base -> host -> model -> files, propertyobjects -> dialogs -> report -> frame
#
# A room uses only the rooms below it; files/ and propertyobjects/ stand side
# by side and use neither the other. Headers of the platform contract
# (merivo/...) and of the standard library may be included anywhere.
#   cmake -DSRC=<the Src folder> -P rooms.cmake
cmake_minimum_required(VERSION 3.20)
set(rank_base 0)
set(rank_host 1)
set(rank_model 2)
set(rank_files 3)
set(rank_propertyobjects 3)
set(rank_dialogs 4)
set(rank_report 5)
set(rank_frame 6)
set(rooms base host model files propertyobjects dialogs report frame)

set(problems "")
foreach(room IN LISTS rooms)
  file(GLOB sources "${SRC}/${room}/*.h" "${SRC}/${room}/*.cpp")
  foreach(source IN LISTS sources)
    file(READ "${source}" content)
    string(REGEX MATCHALL "\n" line_ends "${content}")
    list(LENGTH line_ends count)
    get_filename_component(name "${source}" NAME)
    if(count GREATER 500)
      string(APPEND problems "${room}/${name} has ${count} lines, more than 500\n")
    endif()
    file(STRINGS "${source}" includes REGEX "^#include \"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"/]+)/.*$" "\\1" target "${line}")
      if(target STREQUAL "merivo" OR target STREQUAL room)
        continue()
      endif()
      if(NOT DEFINED rank_${target})
        string(APPEND problems "${room}/${name}: ${line} names no room\n")
      elseif(NOT rank_${target} LESS rank_${room})
        string(APPEND problems "${room}/${name}: ${line} reaches up or sideways, from ${room} to ${target}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "every include runs downward, every source within 500 lines")
