# One static, position-independent library per engine folder. Every folder lists
# only the layers below it, so a layering mistake shows up as a link error in
# that folder's own tests; and its include path holds include/ and a view of
# the source tree with only its own layer and those below it (TESK_LAYERS, top
# CMakeLists.txt), so that including a higher layer fails to compile.
#
#   tesk_cc_library(NAME values [LAYER values] SRCS a.cpp b.cpp DEPS tesk::common)
#
# A folder without sources yet gives an INTERFACE library of the same name, so the
# folders above it can already name it.
# The project's warnings (TESK_WARNINGS, top CMakeLists.txt) on the given targets.
function(tesk_target_warnings)
  foreach(t ${ARGN})
    target_compile_options(${t} PRIVATE ${TESK_WARNINGS})
  endforeach()
endfunction()

# The view of the source tree a layer compiles against, made of symbolic links
# below build/layers/: each layer up to LAYER in TESK_LAYERS (frame/trace: the
# TESK_TRACE_FILES headers of frame/ alone). Its folder goes into OUT.
function(tesk_layer_view layer out)
  list(FIND TESK_LAYERS ${layer} last)
  if(last EQUAL -1)
    message(FATAL_ERROR "tesk_layer_view: ${layer} is not in TESK_LAYERS")
  endif()
  string(REPLACE "/" "_" view_name ${layer})
  set(view ${PROJECT_BINARY_DIR}/layers/${view_name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(i RANGE ${last})
    list(GET TESK_LAYERS ${i} l)
    if(l STREQUAL "frame/trace")
      file(MAKE_DIRECTORY ${view}/frame)
      foreach(f ${TESK_TRACE_FILES})
        if(EXISTS ${PROJECT_SOURCE_DIR}/frame/${f}.h)
          file(CREATE_LINK ${PROJECT_SOURCE_DIR}/frame/${f}.h ${view}/frame/${f}.h SYMBOLIC)
        endif()
      endforeach()
    else()
      # A whole folder replaces the parts of it linked so far (soap/xml, frame/trace).
      if(IS_DIRECTORY ${view}/${l} AND NOT IS_SYMLINK ${view}/${l})
        file(REMOVE_RECURSE ${view}/${l})
      endif()
      get_filename_component(parent ${view}/${l} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${l} ${view}/${l} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

function(tesk_cc_library)
  cmake_parse_arguments(T "" "NAME;LAYER" "SRCS;DEPS" ${ARGN})
  if(NOT T_LAYER)
    set(T_LAYER ${T_NAME})
  endif()
  if(T_SRCS)
    tesk_layer_view(${T_LAYER} view)
    add_library(tesk_${T_NAME} STATIC ${T_SRCS})
    target_include_directories(tesk_${T_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/include
                                              PRIVATE ${view})
    target_link_libraries(tesk_${T_NAME} PUBLIC ${T_DEPS})
    set_target_properties(tesk_${T_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                    CXX_VISIBILITY_PRESET hidden
                                                    C_VISIBILITY_PRESET hidden)
    target_compile_definitions(tesk_${T_NAME} PRIVATE TESK_BUILDING_ENGINE)
    tesk_target_warnings(tesk_${T_NAME})
  else()
    add_library(tesk_${T_NAME} INTERFACE)
    target_include_directories(tesk_${T_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(tesk_${T_NAME} INTERFACE ${T_DEPS})
  endif()
  add_library(tesk::${T_NAME} ALIAS tesk_${T_NAME})
  set_property(GLOBAL APPEND PROPERTY TESK_ENGINE_LAYERS tesk_${T_NAME})
endfunction()

# A library built from include/ alone (services, handlers, parser, transport):
# only the public headers are on its include path.
function(tesk_plugin_library name)
  cmake_parse_arguments(T "" "OUTPUT_DIR" "SRCS;LIBS" ${ARGN})
  add_library(${name} SHARED ${T_SRCS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  tesk_target_warnings(${name})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden)
  if(T_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${T_OUTPUT_DIR})
  endif()
  # The libraries of the build's services/ and handlers/ folders are the
  # sample home's: TeskInstall.cmake installs them.
  if(T_OUTPUT_DIR STREQUAL TESK_SERVICES_DIR)
    set_property(GLOBAL APPEND PROPERTY TESK_SAMPLE_SERVICES ${name})
  elseif(T_OUTPUT_DIR STREQUAL TESK_HANDLERS_DIR)
    set_property(GLOBAL APPEND PROPERTY TESK_SAMPLE_HANDLERS ${name})
  endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, so that
# areas (tests/parser, fuzz/wsdd, ...) can be added without touching a shared file.
function(tesk_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
