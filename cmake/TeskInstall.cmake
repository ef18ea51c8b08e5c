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

# The sample services and handlers: every library tesk_plugin_library made
# for the build's services/ and handlers/ folders. Installed, they are loaded
# by a host that has the engine loaded already, so they keep no run path.
get_property(_tesk_services GLOBAL PROPERTY TESK_SAMPLE_SERVICES)
get_property(_tesk_handlers GLOBAL PROPERTY TESK_SAMPLE_HANDLERS)
if(_tesk_services)
  install(TARGETS ${_tesk_services} LIBRARY DESTINATION ${TESK_INSTALL_SERVICES})
endif()
if(_tesk_handlers)
  install(TARGETS ${_tesk_handlers} LIBRARY DESTINATION ${TESK_INSTALL_HANDLERS})
endif()

# ---- the sample home ---------------------------------------------------------
# The default home's WSDL documents and an empty logs/ folder; tesk.conf and
# server.wsdd name files below the prefix, so they are made from their
# templates at install time, for the prefix installed to.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/home/wsdls/ DESTINATION ${TESK_INSTALL_HOME}/wsdls
        FILES_MATCHING PATTERN "*.wsdl")
install(DIRECTORY DESTINATION ${TESK_INSTALL_HOME}/logs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/TeskInstallHome.cmake.in ${PROJECT_BINARY_DIR}/cmake/TeskInstallHome.cmake
               @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/cmake/TeskInstallHome.cmake)

# ---- the CMake package and the pkg-config file ------------------------------
file(RELATIVE_PATH TESK_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${TESK_INSTALL_PKGCONFIG} ${CMAKE_INSTALL_PREFIX})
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

# tesk.pc finds the prefix from its own place (${pcfiledir}), so that it is
# right below any prefix.
configure_file(${PROJECT_SOURCE_DIR}/cmake/tesk.pc.in ${PROJECT_BINARY_DIR}/cmake/tesk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/tesk.pc DESTINATION ${TESK_INSTALL_PKGCONFIG})
