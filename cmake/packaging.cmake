# The Debian package of Viloris: install rules for both programs and for what
# a desktop needs to list the window program, and the CPack settings of
# `cpack -G DEB`. scripts/package drives it; the other builds leave it off.
#
# Installed under /usr: bin/viloris and bin/viloris-cli, the desktop entry,
# the AppStream metadata, the icon (SVG, and PNGs rendered from it here), the
# manual pages and the documentation files Debian asks for. The sources of
# all of these are in packaging/linux.

if(WIN32)
  message(FATAL_ERROR "VILORIS_PACKAGE builds the Debian package; the Windows installer is scripts/package-windows")
endif()

include(GNUInstallDirs)

# One name for the desktop entry, the AppStream component and the icon.
set(VILORIS_APP_ID ru.viloris.Viloris)
# Debian versions carry three parts, as the Windows installer's do; the
# program itself says MAJOR.MINOR (platform/version.h).
set(VILORIS_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)

set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging/linux)
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)

find_program(VILORIS_RSVG_CONVERT rsvg-convert DOC "Renders the icon's PNG sizes (librsvg2-bin)")
find_program(VILORIS_GZIP gzip)
if(NOT VILORIS_RSVG_CONVERT OR NOT VILORIS_GZIP)
  message(FATAL_ERROR "rsvg-convert and gzip are needed for the package: install librsvg2-bin (scripts/install-deps)")
endif()

install(TARGETS viloris viloris-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped program keeps the compilers' version strings in its .comment
# section; Debian's own packages drop it (dh_strip), and so does this one.
string(CONFIGURE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program viloris viloris-cli)
      execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment
                              "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/${program}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]] _pkg_drop_comment @ONLY)
install(CODE "${_pkg_drop_comment}")
install(FILES ${_pkg_src}/${VILORIS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg_src}/${VILORIS_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg_src}/${VILORIS_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The PNG icons are rendered from the SVG, never kept beside it, so the two
# cannot drift apart.
set(_pkg_generated)
foreach(size 16 32 48 64 128 256)
  set(_png ${_pkg_out}/icons/${size}x${size}/${VILORIS_APP_ID}.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg_out}/icons/${size}x${size}
    COMMAND ${VILORIS_RSVG_CONVERT} --width=${size} --height=${size} --output=${_png}
            ${_pkg_src}/${VILORIS_APP_ID}.svg
    DEPENDS ${_pkg_src}/${VILORIS_APP_ID}.svg
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND _pkg_generated ${_png})
endforeach()

# Manual pages and the changelog go in compressed with gzip's best level and
# without a time stamp, as Debian policy and lintian want.
function(_viloris_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg_out}
    COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${VILORIS_GZIP} ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# The manual pages name the package's version.
foreach(page viloris viloris-cli)
  configure_file(${_pkg_src}/man/${page}.1 ${_pkg_out}/${page}.1 @ONLY)
  _viloris_gzip(${_pkg_out}/${page}.1 ${_pkg_out}/${page}.1.gz)
  install(FILES ${_pkg_out}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND _pkg_generated ${_pkg_out}/${page}.1.gz)
endforeach()

# The version number has no Debian revision, so dpkg and lintian treat this
# as a native package, whose changelog is named changelog.gz.
_viloris_gzip(${_pkg_src}/changelog ${_pkg_out}/changelog.gz)
list(APPEND _pkg_generated ${_pkg_out}/changelog.gz)
install(FILES ${_pkg_out}/changelog.gz ${_pkg_src}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(viloris_package_files ALL DEPENDS ${_pkg_generated})

# Directories in the package are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME viloris)
set(CPACK_PACKAGE_VERSION ${VILORIS_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Viloris maintainers <maintainers@users.noreply.c-seed-400f7359.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "genotype calls and PDF protocols from real-time PCR exports")
# Debian's extended description, below the summary: lines of up to 80
# characters; CPack indents them and writes the empty line as " .".
set(CPACK_PACKAGE_DESCRIPTION
    "Viloris (ПО Вилорис) reads the results table that a real-time PCR
instrument exports after an allele-discrimination run (Applied Biosystems
7500, Bio-Rad CFX96 with English or Russian software), calls a genotype for
every well from the FAM and HEX channels and checks the run against its four
control samples (PKO-1, PKO-2, PKO-3 and NTC). When at least one target has
passed quality control, it writes a signed-off PDF protocol.

The window program viloris speaks Russian; viloris-cli runs the same
analysis and writes the same protocols without a window, for scripts and
laboratory information systems.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries and everything below them, with their versions, come from
# dpkg-shlibdeps. The platform plugins the programs load (xcb for the window,
# offscreen for viloris-cli) are part of libqt6gui6, which that brings in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt SQL's drivers are plugins, loaded when the run archive is opened, so
# dpkg-shlibdeps cannot see them: the SQLite driver for the archive on this
# PC, the PostgreSQL driver for a laboratory's shared one. The window's text
# font "helvetica" is Nimbus Sans from fonts-urw-base35 (fontconfig's first
# choice for it, with Helvetica's and Arial's widths): without it the window
# would be set in whatever face a machine has, DejaVu Sans on a bare one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
