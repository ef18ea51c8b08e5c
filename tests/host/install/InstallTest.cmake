# InstallTest.cmake (cmake -P): installs the build into a temporary prefix and
# builds a service against that installation alone, once with
# find_package(Tesk) and once with pkg-config; then starts the installed
# tesk-server on the installed sample home and stops it with SIGTERM.
#   -DBUILD_DIR=  the build to install   -DSOURCE_DIR=  this folder
#   -DWORK_DIR=   scratch space (emptied first)
foreach(v BUILD_DIR SOURCE_DIR WORK_DIR)
  if(NOT ${v})
    message(FATAL_ERROR "InstallTest.cmake needs -D${v}=")
  endif()
endforeach()
load_cache(${BUILD_DIR} READ_WITH_PREFIX BUILD_ CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_BUILD_TYPE)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f bin/tesk-server bin/tesk-call
          Tesk/libs/libserver_engine.so.0 Tesk/libs/libtesk_xmlparser.so Tesk/libs/libtesk_transport.so
          include/tesk/SOAPTransport.h include/tesk/BasicHandler.h include/tesk/TeskServer.h
          lib/cmake/Tesk/TeskConfig.cmake lib/cmake/Tesk/TeskConfigVersion.cmake lib/pkgconfig/tesk.pc
          Tesk/home/tesk.conf Tesk/home/server.wsdd Tesk/home/logs Tesk/home/wsdls)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The installed configuration names only files below the prefix.
file(READ ${prefix}/Tesk/home/tesk.conf conf)
file(READ ${prefix}/Tesk/home/server.wsdd wsdd)
foreach(built lib home services handlers)
  string(FIND "${conf}${wsdd}" "${BUILD_DIR}/${built}/" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the installed home still names ${BUILD_DIR}/${built}:\n${conf}\n${wsdd}")
  endif()
endforeach()
string(FIND "${conf}" "XMLParser:${prefix}/Tesk/libs/libtesk_xmlparser.so\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed tesk.conf names another parser library:\n${conf}")
endif()

# find_package(Tesk), nothing else.
run("configuring the service"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR}/service -B ${WORK_DIR}/service-build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${BUILD_CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${BUILD_CMAKE_CXX_COMPILER})
run("building the service" ${CMAKE_COMMAND} --build ${WORK_DIR}/service-build)
if(NOT EXISTS ${WORK_DIR}/service-build/libechoservice.so)
  message(FATAL_ERROR "find_package(Tesk) built no libechoservice.so")
endif()

# pkg-config, nothing else.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config" pkg-config --cflags --libs tesk)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("building the C service with pkg-config"
    ${BUILD_CMAKE_C_COMPILER} -std=c99 -Wall -Wextra -Werror -fPIC -shared -fvisibility=hidden
    ${SOURCE_DIR}/service/echo_service.c ${flags} -o ${WORK_DIR}/libecho_c.so)
run("reading the C service" readelf -d ${WORK_DIR}/libecho_c.so)
if(NOT run_output MATCHES "libserver_engine.so.0")
  message(FATAL_ERROR "the C service does not name the engine library:\n${run_output}")
endif()

# The installed server starts on the installed home and stops on SIGTERM.
run("--help of the installed tesk-server" ${prefix}/bin/tesk-server --help)
execute_process(COMMAND timeout --preserve-status -s TERM 3
                        ${prefix}/bin/tesk-server --home ${prefix}/Tesk/home --port 0
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^listening on http://127.0.0.1:[0-9]+/\nhome: ${prefix}/Tesk/home\ntrace log: [^\n]+\naccess log: off[^\n]*\n(service [^\n]+: http://127.0.0.1:[0-9]+/tesk/[^\n]+\n)+$")
  message(FATAL_ERROR "the installed tesk-server did not serve (${rc}):\n${out}\n${err}")
endif()
message(STATUS "installed into ${prefix} and built services against it")
