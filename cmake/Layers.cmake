# Layers: one OBJECT library per source folder. A layer names the layers it may include and
# link; a binary links the whole closure of the layers it uses with kj_link_layers, every object
# file of each, so files that only register types are never dropped by the linker.
#
#   kj_layer(<name> [DIR <folder>] [RECURSE] [LINKS <layers>...] [LIBS <libraries>...])
#   kj_link_layers(<target> <layers>...)
#
# The target of layer <name> is kj_<name>. Its sources are the .cpp files of <folder> (the
# folder <name> beside the calling CMakeLists.txt by default; with RECURSE, its subfolders too);
# a folder of headers only makes an INTERFACE target.
# The include check (cmake/CheckLayerIncludes.cmake) reads the layer table written at the end of
# configuration: a file of a layer includes only files of the layers in its closure.

set(KJ_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/Source)
set(KJ_LAYER_TABLE ${PROJECT_BINARY_DIR}/LayerTable.cmake)

function(kj_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "RECURSE" "DIR" "LINKS;LIBS")
  if(NOT L_DIR)
    set(L_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endif()
  if(L_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${L_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${L_DIR}/*.cpp)
  endif()
  if(sources)
    add_library(kj_${name} OBJECT ${sources})
    set(scope PUBLIC)
    kj_target_warnings(kj_${name})
  else() # a layer of headers only
    add_library(kj_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(kj_${name} ${scope} ${KJ_SOURCE_ROOT})
  foreach(layer IN LISTS L_LINKS)
    if(NOT TARGET kj_${layer})
      message(FATAL_ERROR "layer ${name} links ${layer}, which is not declared before it")
    endif()
    target_link_libraries(kj_${name} ${scope} kj_${layer})
  endforeach()
  target_link_libraries(kj_${name} ${scope} ${L_LIBS})

  file(RELATIVE_PATH folder ${KJ_SOURCE_ROOT} ${L_DIR})
  set_target_properties(kj_${name} PROPERTIES KJ_LAYER_LINKS "${L_LINKS}" KJ_LAYER_FOLDER "${folder}"
                                              KJ_LAYER_RECURSE "${L_RECURSE}")
  set_property(GLOBAL APPEND PROPERTY KJ_LAYERS ${name})
endfunction()

# The layers <layers> and every layer they link, each once.
function(kj_layer_closure out)
  set(result "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo layer)
    if(NOT layer IN_LIST result)
      list(APPEND result ${layer})
      get_target_property(links kj_${layer} KJ_LAYER_LINKS)
      if(links)
        list(APPEND todo ${links})
      endif()
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kj_link_layers target)
  kj_layer_closure(layers ${ARGN})
  foreach(layer IN LISTS layers)
    target_link_libraries(${target} PRIVATE kj_${layer})
  endforeach()
endfunction()

# Writes the table the include check reads: per layer its folder, whether its subfolders belong
# to it, and the layers it may include from (itself and its closure).
function(kj_write_layer_table)
  get_property(all GLOBAL PROPERTY KJ_LAYERS)
  set(text "# Written by kj_write_layer_table.\nset(KJ_LAYERS ${all})\n")
  foreach(layer IN LISTS all)
    get_target_property(folder kj_${layer} KJ_LAYER_FOLDER)
    get_target_property(recurse kj_${layer} KJ_LAYER_RECURSE)
    kj_layer_closure(closure ${layer})
    string(APPEND text "set(KJ_LAYER_${layer}_FOLDER ${folder})\n")
    string(APPEND text "set(KJ_LAYER_${layer}_RECURSE \"${recurse}\")\n")
    string(APPEND text "set(KJ_LAYER_${layer}_CLOSURE ${closure})\n")
  endforeach()
  file(WRITE ${KJ_LAYER_TABLE} "${text}")
endfunction()
