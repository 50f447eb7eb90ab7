# The static libpq that scripts/build-windows-qt builds for Windows, as
# PostgreSQL::PostgreSQL, with what a static libpq needs on the link:
# libpgcommon, libpgport, the static OpenSSL beside it and the Windows
# libraries. Qt's configure names libpq (PostgreSQL_INCLUDE_DIR,
# PostgreSQL_LIBRARY); installed with Qt into lib/cmake/Qt6, the module finds
# it in the Qt folder's deps/libpq when a program links the static PostgreSQL
# driver plugin. It takes the place of Qt's own FindPostgreSQL in the Windows
# Qt only.
get_filename_component(_viloris_qt_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT PostgreSQL_INCLUDE_DIR)
  set(PostgreSQL_INCLUDE_DIR "${_viloris_qt_prefix}/deps/libpq/include" CACHE PATH "libpq's headers")
endif()
if(NOT PostgreSQL_LIBRARY)
  set(PostgreSQL_LIBRARY "${_viloris_qt_prefix}/deps/libpq/lib/libpq.a" CACHE FILEPATH "libpq's static library")
endif()
get_filename_component(_viloris_pq_lib "${PostgreSQL_LIBRARY}" DIRECTORY)
get_filename_component(_viloris_deps "${_viloris_pq_lib}/../.." ABSOLUTE)
set(_viloris_pq_needs
  "${_viloris_pq_lib}/libpgcommon_shlib.a" "${_viloris_pq_lib}/libpgport_shlib.a"
  "${_viloris_deps}/openssl/lib/libssl.a" "${_viloris_deps}/openssl/lib/libcrypto.a")
set(_viloris_pq_complete TRUE)
foreach(_file IN LISTS _viloris_pq_needs ITEMS "${PostgreSQL_LIBRARY}" "${PostgreSQL_INCLUDE_DIR}/libpq-fe.h")
  if(NOT EXISTS "${_file}")
    set(_viloris_pq_complete FALSE)
  endif()
endforeach()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(PostgreSQL
  REQUIRED_VARS PostgreSQL_LIBRARY PostgreSQL_INCLUDE_DIR _viloris_pq_complete)
if(PostgreSQL_FOUND)
  set(PostgreSQL_INCLUDE_DIRS "${PostgreSQL_INCLUDE_DIR}")
  set(PostgreSQL_LIBRARIES "${PostgreSQL_LIBRARY}" ${_viloris_pq_needs})
  if(NOT TARGET PostgreSQL::PostgreSQL)
    add_library(PostgreSQL::PostgreSQL STATIC IMPORTED)
    # pgcommon and pgport each use the other: named twice.
    set_target_properties(PostgreSQL::PostgreSQL PROPERTIES
      IMPORTED_LOCATION "${PostgreSQL_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${PostgreSQL_INCLUDE_DIR}"
      INTERFACE_LINK_LIBRARIES
        "${_viloris_pq_needs};${_viloris_pq_lib}/libpgcommon_shlib.a;${_viloris_pq_lib}/libpgport_shlib.a;secur32;shell32;ws2_32;crypt32;gdi32;user32;advapi32")
  endif()
endif()
