# TeskInstall.cmake: what `cmake --install build` puts below the prefix
# (/usr/local by default), so that a service author needs nothing but the
# installation: find_package(Tesk) or `pkg-config --cflags --libs tesk`.
#
#   bin/                       tesk-server, tesk-call, tesk-gen, tesk-admin
#   Tesk/libs/                 libserver_engine.so.0, libtesk_xmlparser.so,
#                              libtesk_transport.so (where the engine's
#                              built-in configuration defaults look for them)
#   Tesk/services/, handlers/  the sample services and handlers
#   Tesk/home/                 a sample home: tesk.conf, server.wsdd, wsdls/, logs/
#   include/tesk/              the headers of include/
#   share/man/man1/            tesk-server.1.gz, tesk-call.1.gz (TeskPackage.cmake)
#   lib/cmake/Tesk/            TeskConfig.cmake, TeskConfigVersion.cmake, TeskTargets*.cmake,
#                              TeskGen.cmake
#   lib/pkgconfig/tesk.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TESK_INSTALL_LIBS Tesk/libs)
set(TESK_INSTALL_SERVICES Tesk/services)
set(TESK_INSTALL_HANDLERS Tesk/handlers)
set(TESK_INSTALL_HOME Tesk/home)
set(TESK_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/tesk)
set(TESK_INSTALL_CMAKE ${CMAKE_INSTALL_LIBDIR}/cmake/Tesk)
set(TESK_INSTALL_PKGCONFIG ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- libraries and programs --------------------------------------------------
set(_tesk_libraries)
foreach(t tesk_xmlparser tesk_transport)
  if(TARGET ${t})
    list(APPEND _tesk_libraries ${t})
  endif()
endforeach()
if(_tesk_libraries)
  install(TARGETS ${_tesk_libraries} LIBRARY DESTINATION ${TESK_INSTALL_LIBS})
endif()

# Installed programs find their libraries in Tesk/libs; tesk-server opens the
# engine from there itself (../Tesk/libs next to its own directory).
file(RELATIVE_PATH _tesk_bin_to_libs ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TESK_INSTALL_LIBS})
foreach(t tesk-server tesk-call tesk-admin)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/${_tesk_bin_to_libs}")
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# tesk-gen needs none of the engine's libraries.
if(TARGET tesk-gen)
  install(TARGETS tesk-gen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${TESK_INSTALL_INCLUDE}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.def")

# The sample services and handlers, as the build made them (the libraries
# only, whatever targets made them).
foreach(_kind SERVICES HANDLERS)
  install(CODE "
    file(GLOB _libs \"${TESK_${_kind}_DIR}/*.so\")
    if(_libs)
      file(INSTALL \${_libs} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${TESK_INSTALL_${_kind}}\")
    endif()
  ")
endforeach()

# ---- installed libraries name no build folder ----------------------------------
# The sample libraries are copied as the build made them, with a run path into
# the build folder; installed, they are loaded by a host that has the engine
# loaded already, so they need none.
install(CODE "
  file(GLOB _libs \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TESK_INSTALL_SERVICES}/*.so\"
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TESK_INSTALL_HANDLERS}/*.so\")
  foreach(_lib \${_libs})
    file(RPATH_REMOVE FILE \"\${_lib}\")
  endforeach()
")

# ---- the sample home ---------------------------------------------------------
# The build's default home names files below the build folder; the installed
# copy names the same files below the prefix. Without a default home in the
# build, a minimal one (no services) is written.
install(CODE "
  set(_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(_home \"\$ENV{DESTDIR}\${_prefix}/${TESK_INSTALL_HOME}\")
  set(_build_home \"${TESK_HOME_DIR}\")
  file(MAKE_DIRECTORY \"\${_home}/logs\" \"\${_home}/wsdls\")
  set(_map
      \"${TESK_HOME_DIR}\" \"\${_prefix}/${TESK_INSTALL_HOME}\"
      \"${TESK_SERVICES_DIR}\" \"\${_prefix}/${TESK_INSTALL_SERVICES}\"
      \"${TESK_HANDLERS_DIR}\" \"\${_prefix}/${TESK_INSTALL_HANDLERS}\"
      \"${CMAKE_LIBRARY_OUTPUT_DIRECTORY}\" \"\${_prefix}/${TESK_INSTALL_LIBS}\")
  foreach(_f tesk.conf server.wsdd)
    if(EXISTS \"\${_build_home}/\${_f}\")
      file(READ \"\${_build_home}/\${_f}\" _text)
      set(_m \${_map})
      while(_m)
        list(POP_FRONT _m _from _to)
        string(REPLACE \"\${_from}\" \"\${_to}\" _text \"\${_text}\")
      endwhile()
    elseif(_f STREQUAL \"tesk.conf\")
      set(_text \"# Tesk configuration: each line is a key, a ':' and the value (taken as it stands).\\n\")
      string(APPEND _text \"WSDDFilePath:\${_prefix}/${TESK_INSTALL_HOME}/server.wsdd\\n\")
      string(APPEND _text \"LogPath:\${_prefix}/${TESK_INSTALL_HOME}/logs/tesk.log\\n\")
      string(APPEND _text \"XMLParser:\${_prefix}/${TESK_INSTALL_LIBS}/libtesk_xmlparser.so\\n\")
      string(APPEND _text \"Transport_http:\${_prefix}/${TESK_INSTALL_LIBS}/libtesk_transport.so\\n\")
    else()
      set(_text \"<deployment></deployment>\\n\")
    endif()
    message(STATUS \"Installing: \${_home}/\${_f}\")
    file(WRITE \"\${_home}/\${_f}\" \"\${_text}\")
  endforeach()
  if(EXISTS \"\${_build_home}/wsdls\")
    file(GLOB _wsdls \"\${_build_home}/wsdls/*\")
    if(_wsdls)
      # file(INSTALL) puts DESTDIR in front of its destination itself.
      file(INSTALL \${_wsdls} DESTINATION \"\${_prefix}/${TESK_INSTALL_HOME}/wsdls\")
    endif()
  endif()
")

# ---- the CMake package and the pkg-config file ------------------------------
file(RELATIVE_PATH _tesk_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${TESK_INSTALL_PKGCONFIG} ${CMAKE_INSTALL_PREFIX})
if(TARGET server_engine)
  set(TESK_PC_LIBS "-L\${libdir} -lserver_engine")
else()
  set(TESK_PC_LIBS "")
endif()

# Tesk::Tesk (the headers, and the engine library linked) and Tesk::engine
# (libserver_engine.so.0), exported into TeskTargets.cmake; TeskConfig.cmake
# (from cmake/TeskConfig.cmake.in) includes it and adds the variables and
# tesk_add_service().
add_library(tesk_package INTERFACE)
set_target_properties(tesk_package PROPERTIES EXPORT_NAME Tesk)
target_include_directories(tesk_package INTERFACE $<INSTALL_INTERFACE:${TESK_INSTALL_INCLUDE}>)
set(_tesk_exported tesk_package)
if(TARGET server_engine)
  set_target_properties(server_engine PROPERTIES EXPORT_NAME engine)
  target_include_directories(server_engine INTERFACE $<INSTALL_INTERFACE:${TESK_INSTALL_INCLUDE}>)
  target_link_libraries(tesk_package INTERFACE server_engine)
  list(APPEND _tesk_exported server_engine)
endif()
install(TARGETS ${_tesk_exported} EXPORT TeskTargets LIBRARY DESTINATION ${TESK_INSTALL_LIBS})
install(EXPORT TeskTargets NAMESPACE Tesk:: DESTINATION ${TESK_INSTALL_CMAKE})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TeskConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cmake/TeskConfig.cmake
                              INSTALL_DESTINATION ${TESK_INSTALL_CMAKE}
                              PATH_VARS TESK_INSTALL_INCLUDE TESK_INSTALL_LIBS TESK_INSTALL_SERVICES
                                        TESK_INSTALL_HOME CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/TeskConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/TeskConfig.cmake ${PROJECT_BINARY_DIR}/cmake/TeskConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/tools/tesk-gen/TeskGen.cmake
        DESTINATION ${TESK_INSTALL_CMAKE})

file(WRITE ${PROJECT_BINARY_DIR}/cmake/tesk.pc "\
prefix=\${pcfiledir}/${_tesk_pc_to_prefix}
includedir=\${prefix}/${TESK_INSTALL_INCLUDE}
libdir=\${prefix}/${TESK_INSTALL_LIBS}

Name: Tesk
Description: SOAP server engine: headers and library for services and handlers
Version: ${PROJECT_VERSION}
Cflags: -I\${includedir}
Libs: ${TESK_PC_LIBS}
")
install(FILES ${PROJECT_BINARY_DIR}/cmake/tesk.pc DESTINATION ${TESK_INSTALL_PKGCONFIG})
