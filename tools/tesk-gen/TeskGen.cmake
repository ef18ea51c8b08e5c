# TeskGen.cmake: services from a description, through tesk-gen.
#
#   tesk_generate_service(<target> <description>)
#
# Runs tesk-gen on the description (a file name relative to the current
# source folder, or absolute) into ${CMAKE_CURRENT_BINARY_DIR}/<target>-gen,
# adds the generated dispatch source to <target>, the folder to its include
# path and names the target's library in the server.wsdd entry. The files are
# made again whenever the description or tesk-gen changes. The target's
# property TESK_GEN_DIR names the folder (NAME.wsdl, NAME.wsdd, ...).
#
# TESK_GEN_EXECUTABLE is the tesk-gen to run; TESK_GEN_DEPENDS what the run
# waits for (the tesk-gen target inside the Tesk build, empty elsewhere).
function(tesk_generate_service target description)
  if(NOT TESK_GEN_EXECUTABLE)
    message(FATAL_ERROR "tesk_generate_service: TESK_GEN_EXECUTABLE is not set")
  endif()
  get_filename_component(desc "${description}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${desc}")
    message(FATAL_ERROR "tesk_generate_service: no description ${desc}")
  endif()
  # The file names follow the service's name and language, read here from
  # the description's top-level keys; tesk-gen itself checks everything else.
  file(STRINGS "${desc}" keys REGEX "^(service|language)[ \t]*:")
  set(service "")
  set(language "c++")
  foreach(line IN LISTS keys)
    if(line MATCHES "^(service|language)[ \t]*:[ \t]*[\"']?([A-Za-z0-9_+]+)[\"']?[ \t]*(#.*)?$")
      if(CMAKE_MATCH_1 STREQUAL "service")
        set(service "${CMAKE_MATCH_2}")
      else()
        set(language "${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
  if(service STREQUAL "")
    message(FATAL_ERROR "tesk_generate_service: ${desc} has no line 'service: NAME'")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-gen")
  if(language STREQUAL "c")
    set(source "${dir}/${service}Service.c")
  else()
    set(source "${dir}/${service}Service.cpp")
  endif()
  set(outputs "${dir}/${service}.wsdl" "${dir}/${service}Service.h" "${source}" "${dir}/${service}.wsdd"
              "${dir}/${service}.cmake")
  add_custom_command(OUTPUT ${outputs}
                     COMMAND "${TESK_GEN_EXECUTABLE}" "${desc}" --out "${dir}" --library "$<TARGET_FILE:${target}>"
                     DEPENDS "${desc}" ${TESK_GEN_DEPENDS}
                     COMMENT "tesk-gen ${description}"
                     VERBATIM)
  target_sources(${target} PRIVATE ${source} "${dir}/${service}Service.h")
  target_include_directories(${target} PRIVATE "${dir}")
  set_target_properties(${target} PROPERTIES TESK_GEN_DIR "${dir}")
  # A renamed service renames the files: configure again when the description changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${desc}")
endfunction()
