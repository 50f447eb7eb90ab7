# The static SQLite that scripts/build-windows-qt builds for Windows, as
# SQLite::SQLite3. Qt's configure names the files (SQLite3_INCLUDE_DIR,
# SQLite3_LIBRARY); installed with Qt into lib/cmake/Qt6, the module finds
# them in the Qt folder's deps/sqlite when a program links the static
# SQLite driver plugin.
get_filename_component(_viloris_qt_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT SQLite3_INCLUDE_DIR)
  set(SQLite3_INCLUDE_DIR "${_viloris_qt_prefix}/deps/sqlite/include" CACHE PATH "SQLite's headers")
endif()
if(NOT SQLite3_LIBRARY)
  set(SQLite3_LIBRARY "${_viloris_qt_prefix}/deps/sqlite/lib/libsqlite3.a" CACHE FILEPATH "SQLite's static library")
endif()
if(EXISTS "${SQLite3_INCLUDE_DIR}/sqlite3.h")
  file(STRINGS "${SQLite3_INCLUDE_DIR}/sqlite3.h" _viloris_sqlite_version
       REGEX "^#define SQLITE_VERSION +\"[^\"]*\"")
  string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" SQLite3_VERSION "${_viloris_sqlite_version}")
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SQLite3
  REQUIRED_VARS SQLite3_LIBRARY SQLite3_INCLUDE_DIR VERSION_VAR SQLite3_VERSION)
if(SQLite3_FOUND AND NOT EXISTS "${SQLite3_LIBRARY}")
  set(SQLite3_FOUND FALSE)
endif()
if(SQLite3_FOUND)
  set(SQLite3_INCLUDE_DIRS "${SQLite3_INCLUDE_DIR}")
  set(SQLite3_LIBRARIES "${SQLite3_LIBRARY}")
  if(NOT TARGET SQLite::SQLite3)
    add_library(SQLite::SQLite3 STATIC IMPORTED)
    set_target_properties(SQLite::SQLite3 PROPERTIES
      IMPORTED_LOCATION "${SQLite3_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${SQLite3_INCLUDE_DIR}")
  endif()
endif()
