# What the Debian package installs, and the CPack settings that build it
# (./scripts/package). The files come from packaging/; manual pages and the changelog are
# compressed at build time (gzip -9n: no name or time stamp, so the package is reproducible).
include(GNUInstallDirs)

set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_bin ${PROJECT_BINARY_DIR}/packaging)
set(_pkg_name korvalis-pc)
set(_pkg_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_pkg_name})
find_program(KORVALIS_GZIP gzip REQUIRED)

# The programs. Without the GUI only the tools are installed.
set(_pkg_programs)
foreach(_prog korvalis-pc korvalis-cli korvalis-sim)
  if(TARGET ${_prog})
    list(APPEND _pkg_programs ${_prog})
  endif()
endforeach()
install(TARGETS ${_pkg_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Compressed copies: manual pages and the Debian changelog.
set(_pkg_gz)
function(_korvalis_gzip src dest)
  add_custom_command(OUTPUT ${dest}
    COMMAND ${KORVALIS_GZIP} -9 -n -c ${src} > ${dest}
    DEPENDS ${src} VERBATIM)
  set(_pkg_gz ${_pkg_gz} ${dest} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${_pkg_bin})
foreach(_man korvalis-pc korvalis-cli korvalis-sim)
  _korvalis_gzip(${_pkg_src}/man/${_man}.1 ${_pkg_bin}/${_man}.1.gz)
  install(FILES ${_pkg_bin}/${_man}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
_korvalis_gzip(${_pkg_src}/changelog ${_pkg_bin}/changelog.gz)

# Everything the package holds, built by ./scripts/package before CPack runs. CPack's install
# step does not build the whole tree first (tests and benchmarks are not packaged).
add_custom_target(korvalis_package_inputs ALL DEPENDS ${_pkg_gz})
add_dependencies(korvalis_package_inputs ${_pkg_programs})
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(FILES ${_pkg_bin}/changelog.gz ${_pkg_src}/copyright ${_pkg_src}/README.Debian
        DESTINATION ${_pkg_doc})

# Desktop integration: the menu entry, the file types, AppStream metadata, the icon.
if(TARGET korvalis-pc)
  install(FILES ${_pkg_src}/korvalis-pc.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${_pkg_src}/korvalis-pc.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages)
  install(FILES ${_pkg_src}/ru.korvalis.pc.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  set(_icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
  install(FILES ${_pkg_src}/icons/korvalis-pc.svg DESTINATION ${_icons}/scalable/apps)
  foreach(_size 16 24 32 48 64 128 256)
    install(FILES ${_pkg_src}/icons/korvalis-pc-${_size}.png
            DESTINATION ${_icons}/${_size}x${_size}/apps RENAME korvalis-pc.png)
  endforeach()
endif()

# CPack: one binary package, korvalis-pc_VERSION_amd64.deb.
# The headless recorder: a systemd service (disabled until the administrator enables it), its
# list of loggers under /etc, and the system user it runs as.
if(TARGET korvalis-cli)
  install(FILES ${_pkg_src}/recorder/korvalis-recorder.service DESTINATION /lib/systemd/system)
  install(FILES ${_pkg_src}/recorder/recorder.conf DESTINATION /etc/korvalis)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      "${_pkg_src}/recorder/postinst;${_pkg_src}/recorder/conffiles")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${_pkg_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Korvalis PC program developers <korvalis-pc@korvalis.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator program for Korvalis paperless data loggers")
set(CPACK_PACKAGE_DESCRIPTION [=[Watches the live values of Korvalis data loggers reached over Ethernet or
RS-485 on screens of digital displays, bar graphs, trend charts and lamps;
downloads a logger's archive or journal; opens archive (.rad) and journal
(.rjd) files, shows, prints and converts them to CSV.

Also installs korvalis-cli, which checks loggers and converts their files
from the command line, and korvalis-sim, which plays loggers for trying the
program without hardware. Serial ports need the user in group dialout.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not seen by dpkg-shlibdeps: the Qt platform plugins.
if(TARGET korvalis-pc)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, adduser")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
