# Most of the time of a build would go into reading the same standard headers for every file.
# `make lint` goes without these, and so notices a source that leans on them.

set(standard_headers
  <algorithm> <array> <chrono> <deque> <functional> <map> <memory> <optional> <span> <string>
  <string_view> <utility> <vector>)

# tolvik_precompile(name header...): a target whose headers others reuse with tolvik_reuse.
function(tolvik_precompile name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# tolvik_reuse(name target...): the targets must be compiled with the same options as `name`.
function(tolvik_reuse name)
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM ${name})
  endforeach()
endfunction()

tolvik_precompile(standard_headers ${standard_headers})
