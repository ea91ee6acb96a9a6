# What a build can be asked for, and the compiler flags that follow from it.

option(TOLVIK_BUILD_TOOLS "Build the tools, the tests and the benchmark" ON)
option(TOLVIK_WERROR "Treat warnings as errors" OFF)
set(TOLVIK_SANITIZE "" CACHE STRING "Empty, address (with undefined), thread or fuzzer")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

add_compile_options(-fPIC)  # for programs too, so that they can share precompiled headers
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wnon-virtual-dtor
                    -Wno-missing-field-initializers $<$<BOOL:${TOLVIK_WERROR}>:-Werror>)

if(TOLVIK_SANITIZE)
  if(TOLVIK_SANITIZE STREQUAL "thread")
    set(sanitizers -fsanitize=thread)
  else()
    # Not "function": a host calls the entry points with record types of its own.
    set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize=function
                   -fno-sanitize-recover=all)
  endif()
  add_compile_options(${sanitizers} -O1 -g1 -fno-omit-frame-pointer
                      $<$<STREQUAL:${TOLVIK_SANITIZE},fuzzer>:-fsanitize=fuzzer-no-link>)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(${sanitizers})
elseif(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "The kind of build" FORCE)
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a release build" FORCE)
endif()
