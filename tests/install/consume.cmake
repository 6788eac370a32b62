# Installs the build into a prefix inside it, then configures, builds and runs
# a consumer program against the installed package and its tables only.
# With PYTHON, also the installed Python package: it imports from the prefix
# alone and its tools read the installed tables.
#   cmake -DBUILD=dir -DSOURCE=consumer -DWORK=dir -DCXX=compiler -DFLAGS=... -DDATA=dir
#         [-DPYTHON=python3 -DPYTHON_DIR=lib/python3/dist-packages -DVERSION=x.y.z] -P consume.cmake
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
step(${WORK}/build/consumer)
message("${output}")
if(NOT output MATCHES "Rm=[0-9.]+ Q=-?[0-9.]+ g=[0-9.]+ energies=[1-9][0-9]* sigma\\(200 MeV\\)=[0-9.]+ mb\nrefused: charge number Z1 = 0 is outside the element table")
  message(FATAL_ERROR "unexpected output of the consumer")
endif()
# The example tables and the measured data, each file as in the source tree.
file(GLOB_RECURSE measured LIST_DIRECTORIES false RELATIVE ${DATA} ${DATA}/measured/*)
foreach(table ETF2_SkM.txt Mexcess.WS4 proximity-1977.txt README.md ${measured})
  if(NOT EXISTS ${WORK}/prefix/share/quenrik4/${table})
    message(FATAL_ERROR "not installed: share/quenrik4/${table}")
  endif()
  file(SHA256 ${DATA}/${table} source_hash)
  file(SHA256 ${WORK}/prefix/share/quenrik4/${table} installed_hash)
  if(NOT source_hash STREQUAL installed_hash)
    message(FATAL_ERROR "share/quenrik4/${table} differs from data/${table}")
  endif()
endforeach()
foreach(installed bin/quenrik4 include/quenrik4/capture.hpp)
  if(NOT EXISTS ${WORK}/prefix/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

if(PYTHON)
  set(ENV{PYTHONPATH} ${WORK}/prefix/${PYTHON_DIR})
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  step(${PYTHON} -c "import quenrik4, quenrik4._tables as t\nprint(quenrik4.__version__, t.Path(quenrik4.__file__).resolve(), \
t.shipped('ETF2_SkM.txt').resolve(), t.find_program('quenrik4', 'src'), sep='\\n')")
  file(REAL_PATH ${WORK}/prefix prefix)
  set(expected "${VERSION}\n${prefix}/${PYTHON_DIR}/quenrik4/__init__.py\n${prefix}/share/quenrik4/ETF2_SkM.txt\n${prefix}/bin/quenrik4\n")
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "the installed package: expected\n${expected}found\n${output}")
  endif()
  # The validation of one reaction from the installed measured set and tables.
  step(${PYTHON} -m quenrik4.validate --only 48Ca+208Pb)
  if(NOT output MATCHES "barrier table ${prefix}/share/quenrik4/ETF2_SkM.txt: median")
    message(FATAL_ERROR "the installed validate did not read the installed tables:\n${output}")
  endif()
endif()
