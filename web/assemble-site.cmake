# cmake -DSOURCE=<source tree> -DSITE=<folder> -DMODULE_DIR=<module's folder> -DGENERATOR_DIR=<generator module's folder>
#       -P assemble-site.cmake
# Copies the page, the module and the tables into SITE, compresses the mass
# table, and indexes the measured excitation functions by their nuclei.
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE}/data ${SITE}/data/measured)
file(GLOB page ${SOURCE}/web/*.html ${SOURCE}/web/*.css ${SOURCE}/web/*.js)
file(COPY ${page} ${MODULE_DIR}/quenrik4-web.js ${MODULE_DIR}/quenrik4-web.wasm ${GENERATOR_DIR}/quenrik4-barriers-web.js
          ${GENERATOR_DIR}/quenrik4-barriers-web.wasm DESTINATION ${SITE})
file(COPY ${SOURCE}/data/ETF2_SkM.txt ${SOURCE}/data/proximity-1977.txt ${SOURCE}/data/calibrated-bands.txt
     DESTINATION ${SITE}/data)

# gzip -n: no name or time stamp in the header, so the same table gives the same bytes.
foreach(table Mexcess.WS4 oriented-barriers.txt deformations.txt)
  execute_process(COMMAND gzip -9 -n -c ${SOURCE}/data/${table} OUTPUT_FILE ${SITE}/data/${table}.gz
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${SOURCE}/data/${table}")
  endif()
endforeach()

function(json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

file(GLOB measured ${SOURCE}/data/measured/*.dat)
list(SORT measured)
set(body "")
foreach(path IN LISTS measured)
  get_filename_component(name ${path} NAME)
  file(COPY ${path} DESTINATION ${SITE}/data/measured)
  file(STRINGS ${path} header REGEX "^# (reaction|nuclei|quantity|target|reference|exfor):")
  set(entry "\"file\": \"${name}\"")
  foreach(line IN LISTS header)
    string(REGEX MATCH "^# ([a-z]+): *(.*)$" _ "${line}")
    set(key ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" value)
    if(key STREQUAL "nuclei")
      string(REGEX REPLACE " +" ", " value "${value}")
      string(APPEND entry ", \"nuclei\": [${value}]")
    else()
      json_string(value "${value}")
      string(APPEND entry ", \"${key}\": ${value}")
    endif()
  endforeach()
  if(NOT body STREQUAL "")
    string(APPEND body ",\n")
  endif()
  string(APPEND body "  {${entry}}")
endforeach()
file(WRITE ${SITE}/data/measured/index.json "[\n${body}\n]\n")
