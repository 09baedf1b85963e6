# The thread check: cmake -DKJ_SOURCE_ROOT=<Source> -P CheckThreadStarts.cmake
#
# Every thread the program starts runs with a signal stack of its own, so that the crash handler
# can report a stack overflow on it: threads are started by platform::startThread
# (platform/Thread.h), never by constructing a std::thread from a function elsewhere. Prints
# every offending line and fails when there is one.

cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE files ${KJ_SOURCE_ROOT}/*.h ${KJ_SOURCE_ROOT}/*.cpp)
set(problems "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH relative ${KJ_SOURCE_ROOT} ${file})
  if(relative STREQUAL "platform/Thread.h")
    continue()
  endif()
  file(READ ${file} content)
  # One list entry per line (semicolons, which would split them, shown as commas).
  string(REPLACE ";" "," content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  list(FILTER lines INCLUDE REGEX "std::j?thread *[({] *[[&a-zA-Z_]")
  foreach(line IN LISTS lines)
    # A thread moved out of platform::startThread is one it started.
    if(NOT line MATCHES "std::j?thread *[({] *platform::startThread")
      string(STRIP "${line}" line)
      list(APPEND problems "${relative}: ${line}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "threads started without a signal stack (use platform::startThread):\n  ${text}")
endif()
