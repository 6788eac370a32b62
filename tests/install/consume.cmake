# Installs the build into a prefix inside it, then configures, builds and runs
# a consumer program against the installed package only.
#   cmake -DBUILD=dir -DSOURCE=consumer -DWORK=dir -DCXX=compiler -DFLAGS=... -DDATA=dir -P consume.cmake
file(REMOVE_RECURSE ${WORK})
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

step(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
step(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${WORK}/prefix -DCMAKE_CXX_COMPILER=${CXX}
     "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
step(${CMAKE_COMMAND} --build ${WORK}/build)
step(${WORK}/build/consumer ${DATA}/Mexcess.WS4 ${DATA}/ETF2_SkM.txt)
message("${output}")
if(NOT output MATCHES "Rm=[0-9.]+ Q=-?[0-9.]+ g=[0-9.]+ energies=[1-9][0-9]* sigma\\(200 MeV\\)=[0-9.]+ mb\nrefused: charge number Z1 = 0 is outside the element table")
  message(FATAL_ERROR "unexpected output of the consumer")
endif()
foreach(installed bin/quenrik4 include/quenrik4/capture.hpp)
  if(NOT EXISTS ${WORK}/prefix/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
