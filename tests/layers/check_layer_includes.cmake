# Checks that every file under src/ includes only its own layer and the
# layers below it. Linking keeps most of this honest, but all layers share
# one include root, so a header of a higher layer would still resolve; this
# catches it. Run by CTest: cmake -DSOURCE_DIR=<repo>/src -P <this file>.
#
cmake_minimum_required(VERSION 3.25)

# The layers, lowest first, and what each may include besides itself.
set(allowed_platform "")
set(allowed_catalogue "")
set(allowed_status catalogue)
set(allowed_genotyping catalogue)
set(allowed_qc catalogue status)
set(allowed_import platform catalogue status genotyping qc)
set(allowed_report platform catalogue)
set(allowed_ui platform catalogue status genotyping qc import report)
set(allowed_app platform catalogue status genotyping qc import report ui)
set(allowed_cli platform catalogue status genotyping qc import report)
set(layers platform catalogue status genotyping qc import report ui app cli)

set(violations "")
file(GLOB folders RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(folder ${folders})
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT folder IN_LIST layers)
    string(APPEND violations "\n  src/${folder}: a folder that is not a known layer")
  endif()
endforeach()
foreach(layer ${layers})
  file(GLOB sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
      if(NOT target STREQUAL layer AND NOT target IN_LIST allowed_${layer})
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
        string(APPEND violations "\n  src/${rel}: ${line} (${layer} may not use ${target})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "includes across layers:${violations}")
endif()
message(STATUS "every include stays within its layer or below")
