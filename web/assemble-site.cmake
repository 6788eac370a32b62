# cmake -DSOURCE=<source tree> -DSITE=<folder> -DMODULE_DIR=<module's folder> -DGENERATOR_DIR=<generator module's folder>
#       -DRESIDUES_DIR=<residues module's folder> -P assemble-site.cmake
# Copies the page, the module and the tables into SITE, compresses the large
# tables, and indexes the measured excitation functions and evaporation
# residues by their nuclei.
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE}/data ${SITE}/data/measured ${SITE}/data/measured/residues ${SITE}/data/wmm)
file(GLOB page ${SOURCE}/web/*.html ${SOURCE}/web/*.css ${SOURCE}/web/*.js)
file(COPY ${page} ${MODULE_DIR}/quenrik4-web.js ${MODULE_DIR}/quenrik4-web.wasm ${GENERATOR_DIR}/quenrik4-barriers-web.js
          ${GENERATOR_DIR}/quenrik4-barriers-web.wasm ${RESIDUES_DIR}/quenrik4-residues-web.js
          ${RESIDUES_DIR}/quenrik4-residues-web.wasm DESTINATION ${SITE})
file(COPY ${SOURCE}/data/ETF2_SkM.txt ${SOURCE}/data/proximity-1977.txt ${SOURCE}/data/calibrated-bands.txt
          ${SOURCE}/data/residues-parameters.txt ${SOURCE}/data/calibrated-capture.txt DESTINATION ${SITE}/data)
file(GLOB wmm_notes ${SOURCE}/data/wmm/README.md ${SOURCE}/data/wmm/*.readme)
file(COPY ${wmm_notes} DESTINATION ${SITE}/data/wmm)

# gzip -n: no name or time stamp in the header, so the same table gives the same bytes.
foreach(table Mexcess.WS4 oriented-barriers.txt deformations.txt residues-oriented-barriers.txt
              wmm/superheavy_gs_WMM.dat wmm/superheavy_saddles_Bf_WMM.dat)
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

# index.json of the folder's sets: the file and the header lines named.
function(index_measured folder)
  file(GLOB measured ${SOURCE}/data/${folder}/*.dat)
  list(SORT measured)
  set(body "")
  foreach(path IN LISTS measured)
    get_filename_component(name ${path} NAME)
    file(COPY ${path} DESTINATION ${SITE}/data/${folder})
    file(STRINGS ${path} header REGEX "^# (reaction|nuclei|quantity|channel|target|reference|exfor):")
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
  file(WRITE ${SITE}/data/${folder}/index.json "[\n${body}\n]\n")
endfunction()
index_measured(measured)
index_measured(measured/residues)
