# The include check: cmake -DKJ_LAYER_TABLE=<table> -DKJ_SOURCE_ROOT=<Source> -P CheckLayerIncludes.cmake
#
# Every file of a layer may include, with quotes, only files of its own layer and of the layers it
# links (directly or through others); no engine or data header includes a third-party library's
# header. Prints every offending line and fails when there is one.

cmake_minimum_required(VERSION 3.25)
include(${KJ_LAYER_TABLE})

# The layer that owns a file, given its path below Source/: the layer of its folder, or else of
# the nearest enclosing folder whose layer takes its subfolders.
function(owner_of path out)
  get_filename_component(dir ${path} DIRECTORY)
  set(own_folder TRUE)
  set(found "")
  while(found STREQUAL "")
    foreach(layer IN LISTS KJ_LAYERS)
      if(KJ_LAYER_${layer}_FOLDER STREQUAL dir AND (own_folder OR KJ_LAYER_${layer}_RECURSE))
        set(found ${layer})
      endif()
    endforeach()
    if(dir STREQUAL "")
      break()
    endif()
    get_filename_component(dir ${dir} DIRECTORY)
    set(own_folder FALSE)
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(third_party "^(SDL|GL/|EGL/|epoxy/|AL/|zlib\\.h|zconf\\.h|btBullet|bullet/|Bullet[0-9A-Za-z]*/|LinearMath|glslang/|spirv|SPIRV|stb_)")

set(problems "")
foreach(layer IN LISTS KJ_LAYERS)
  set(folder ${KJ_SOURCE_ROOT}/${KJ_LAYER_${layer}_FOLDER})
  if(KJ_LAYER_${layer}_RECURSE)
    file(GLOB_RECURSE files ${folder}/*.h ${folder}/*.cpp)
  else()
    file(GLOB files ${folder}/*.h ${folder}/*.cpp)
  endif()
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel ${KJ_SOURCE_ROOT} ${file})
    owner_of(${rel} file_layer)
    if(NOT file_layer STREQUAL layer)
      continue() # a subfolder that is a layer of its own
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(included ${CMAKE_MATCH_1})
        owner_of(${included} included_layer)
        if(included_layer STREQUAL "")
          string(APPEND problems "${rel}: ${line}: not a file of any layer\n")
        elseif(NOT included_layer IN_LIST KJ_LAYER_${layer}_CLOSURE)
          string(APPEND problems "${rel}: ${line}: layer ${layer} does not link layer ${included_layer}\n")
        endif()
      elseif(rel MATCHES "^(engine|data)/.*\\.h$" AND line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        if(CMAKE_MATCH_1 MATCHES "${third_party}")
          string(APPEND problems "${rel}: ${line}: a third-party header in an engine header\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that cross the layers:\n${problems}")
endif()
message(STATUS "Layer includes: every include stays within its layer's links")
