# A static Qt (the Windows build) links only the plugins a program asks for.
# The command line and the tests draw protocols without a screen through the
# "offscreen" platform on every system, so that it also runs where no desktop
# session exists (a laboratory information system's service account).
function(viloris_static_plugins target)
  get_target_property(_qt_core_type Qt6::Core TYPE)
  if(_qt_core_type STREQUAL "STATIC_LIBRARY" AND TARGET Qt6::QOffscreenIntegrationPlugin)
    qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  endif()
endfunction()

# Qt SQL's drivers are plugins too: a program that links Qt6::Sql and opens
# its run archive in SQLite ("QSQLITE") or on a shared PostgreSQL server
# ("QPSQL") links both drivers of a static Qt that has them. A shared Qt (the
# native build) loads them from its plugin folder, and nothing changes there.
function(viloris_static_sql_plugins target)
  get_target_property(_qt_core_type Qt6::Core TYPE)
  if(NOT _qt_core_type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  foreach(_plugin Qt6::QSQLiteDriverPlugin Qt6::QPSQLDriverPlugin)
    if(TARGET ${_plugin})
      qt_import_plugins(${target} INCLUDE ${_plugin})
    endif()
  endforeach()
endfunction()
