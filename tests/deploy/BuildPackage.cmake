# BuildPackage.cmake (cmake -P): makes the Debian package of a build with
# cpack and unpacks it into a temporary root with dpkg -x, for the package
# tests.
#   -DBUILD_DIR=  the build to package   -DWORK_DIR=  scratch space (emptied first)
# Leaves WORK_DIR/tesk.deb, WORK_DIR/root/ (the files) and WORK_DIR/control/
# (the control files).
foreach(v BUILD_DIR WORK_DIR)
  if(NOT ${v})
    message(FATAL_ERROR "BuildPackage.cmake needs -D${v}=")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

run("cpack -G DEB" cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/out)
file(GLOB debs ${WORK_DIR}/out/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "cpack made ${n} packages: ${debs}")
endif()
file(RENAME ${debs} ${WORK_DIR}/tesk.deb)
file(REMOVE_RECURSE ${WORK_DIR}/out)
run("dpkg -x" dpkg -x ${WORK_DIR}/tesk.deb ${WORK_DIR}/root)
run("dpkg-deb -e" dpkg-deb -e ${WORK_DIR}/tesk.deb ${WORK_DIR}/control)
message(STATUS "unpacked ${WORK_DIR}/tesk.deb into ${WORK_DIR}/root")
