# TeskPackage.cmake: the manual pages of the programs, and the Debian package
# that `cpack -G DEB --config build/CPackConfig.cmake` makes of the build.
#
# Manual pages are made at build time by help2man from each program's --help
# and installed with everything else (share/man/man1). One line per program:
#   tesk_man_page(TARGET "what the program is")
#
# The package holds everything `cmake --install` installs, below the prefix
# TESK_PACKAGE_PREFIX (set in the top CMakeLists.txt; /opt/tesk: the layout
# keeps its Tesk/ folder, so it lives in a folder of its own), and on top of
# that, outside the prefix:
#   /usr/lib/systemd/system/tesk-server.service   (deploy/systemd)
#   /usr/bin/PROGRAM                               a link for each program with a manual page
#   /usr/share/man/man1/PROGRAM.1.gz               a link to its manual page
# Whatever else is installed (by install() in any folder, in the default
# component) goes into the package as it is. Its maintainer scripts
# (deploy/debian/) make the system user tesk that the unit runs as, and give
# it the sample home's descriptor folder and logs.

# ---- manual pages -------------------------------------------------------------
find_program(TESK_HELP2MAN help2man)
add_custom_target(tesk_man_pages ALL)
set_property(GLOBAL PROPERTY TESK_MAN_PAGES "")

function(tesk_man_page target summary)
  if(NOT TARGET ${target})
    return()
  endif()
  if(NOT TESK_HELP2MAN)
    message(STATUS "help2man not found: no manual page for ${target}")
    return()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${TESK_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            --name=${summary} --output=${page} $<TARGET_FILE:${target}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${target}
    COMMENT "Manual page ${target}(1)"
    VERBATIM)
  add_custom_target(tesk_man_${target} DEPENDS ${page}.gz)
  add_dependencies(tesk_man_pages tesk_man_${target})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY TESK_MAN_PAGES ${target})
endfunction()

tesk_man_page(tesk-server "serve the web services of a Tesk home over HTTP")
tesk_man_page(tesk-call "post a SOAP envelope to an http or https endpoint")
tesk_man_page(tesk-admin "deploy, undeploy and list the services of a running Tesk server, and write its users")

# ---- the Debian package -------------------------------------------------------
# What only the package installs, outside the prefix: in a component of its own
# that plain installs leave out.
set(_tesk_pkg ${TESK_PACKAGE_PREFIX})
set(_tesk_links ${PROJECT_BINARY_DIR}/package-files)
file(REMOVE_RECURSE ${_tesk_links})
# The unit names the package's paths; the one in the tree is for /opt/tesk.
file(READ ${PROJECT_SOURCE_DIR}/deploy/systemd/tesk-server.service _tesk_unit)
string(REPLACE "/opt/tesk/" "${_tesk_pkg}/" _tesk_unit "${_tesk_unit}")
file(WRITE ${_tesk_links}/tesk-server.service "${_tesk_unit}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/deploy/systemd/tesk-server.service)
install(FILES ${_tesk_links}/tesk-server.service
        DESTINATION /usr/lib/systemd/system COMPONENT system EXCLUDE_FROM_ALL)
get_property(_tesk_man_pages GLOBAL PROPERTY TESK_MAN_PAGES)
foreach(p ${_tesk_man_pages})
  file(MAKE_DIRECTORY ${_tesk_links}/bin ${_tesk_links}/man1)
  file(CREATE_LINK ${_tesk_pkg}/${CMAKE_INSTALL_BINDIR}/${p} ${_tesk_links}/bin/${p} SYMBOLIC)
  file(CREATE_LINK ${_tesk_pkg}/${CMAKE_INSTALL_MANDIR}/man1/${p}.1.gz ${_tesk_links}/man1/${p}.1.gz SYMBOLIC)
  install(FILES ${_tesk_links}/bin/${p} DESTINATION /usr/bin COMPONENT system EXCLUDE_FROM_ALL)
  install(FILES ${_tesk_links}/man1/${p}.1.gz DESTINATION /usr/share/man/man1 COMPONENT system EXCLUDE_FROM_ALL)
endforeach()
# The Apache module's a2enmod files, where a2enmod looks for them.
if(TARGET mod_tesk)
  file(MAKE_DIRECTORY ${_tesk_links}/apache2)
  foreach(f tesk.load tesk.conf)
    file(CREATE_LINK ${_tesk_pkg}/${CMAKE_INSTALL_SYSCONFDIR}/apache2/mods-available/${f}
         ${_tesk_links}/apache2/${f} SYMBOLIC)
    install(FILES ${_tesk_links}/apache2/${f} DESTINATION /etc/apache2/mods-available
            COMPONENT system EXCLUDE_FROM_ALL)
  endforeach()
endif()

# The maintainer scripts name the package's home.
set(TESK_PACKAGE_HOME ${_tesk_pkg}/${TESK_INSTALL_HOME})
set(_tesk_control ${PROJECT_BINARY_DIR}/debian)
foreach(f postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/deploy/debian/${f}.in ${_tesk_control}/${f} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()
# The home's configuration and descriptor are the administrator's (run-time
# deployment rewrites the descriptor): an upgrade keeps them.
file(WRITE ${_tesk_control}/conffiles "${TESK_PACKAGE_HOME}/tesk.conf\n${TESK_PACKAGE_HOME}/server.wsdd\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tesk)
set(CPACK_PACKAGE_VENDOR "Tesk")
set(CPACK_PACKAGE_CONTACT "Tesk developers <tesk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SOAP server engine, standalone server, client transport and sample services")
set(CPACK_PACKAGE_DESCRIPTION
    "Tesk is a SOAP server engine in C++ (libserver_engine.so.0) with the standalone\n"
    "HTTP server tesk-server, the client transport library and tesk-call (http and\n"
    "https), the headers and CMake/pkg-config files for service authors, the\n"
    "sample services and handlers, a sample home, a systemd unit, the Apache\n"
    "httpd module mod_tesk (a2enmod tesk), tesk-admin and tesk-gen.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${_tesk_pkg})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_tesk_control}/postinst ${_tesk_control}/postrm
                                       ${_tesk_control}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
# One package of the default component and the package's own files.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified system)
include(CPack)
