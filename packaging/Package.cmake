# The Debian package, made by CPack from the same install rules as `cmake --install`
# (scripts/package runs it): duogrid_VERSION_ARCH.deb with both programs, the desktop
# entry, the icons, the AppStream metainfo, and the copyright and changelog Debian asks
# for. Depends is computed from the binaries by dpkg-shlibdeps.

set(DUOGRID_APPSTREAM_ID "org.duogrid.duogrid")
set(DUOGRID_PACKAGE_MAINTAINER "The Duogrid developers <maintainers@duogrid.example>"
    CACHE STRING "The Maintainer field of the Debian package")

# What software centres read; validated by `appstreamcli validate` (scripts/package).
configure_file(${CMAKE_CURRENT_LIST_DIR}/duogrid.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${DUOGRID_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${DUOGRID_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)

# Debian's changelog carries the release's date in the form of `date -R`.
execute_process(COMMAND date -u -R -d "${DUOGRID_RELEASE_DATE} 00:00:00"
                OUTPUT_VARIABLE DUOGRID_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
# gzip -n: no name or time stamp in the file, so the same sources make the same package.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(duogrid_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION share/doc/duogrid)

# Manual pages, compressed as Debian keeps them: the program's is written by hand (it takes
# only Qt's options); duogrid-admin's is made from its own --help by help2man, so it stays
# true to the command line. Without help2man, as in a plain install, it is left out.
set(DUOGRID_MANUALS ${PROJECT_BINARY_DIR}/packaging/duogrid.1.gz)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/duogrid.1.gz
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/duogrid.1 > ${PROJECT_BINARY_DIR}/packaging/duogrid.1.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/duogrid.1 VERBATIM)
find_program(DUOGRID_HELP2MAN help2man)
if(DUOGRID_HELP2MAN AND TARGET duogrid-admin)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/duogrid-admin.1.gz
    COMMAND ${DUOGRID_HELP2MAN} --no-info --section=1
            "--name=sets up and checks the aliases and tables Duogrid works on"
            --output=${PROJECT_BINARY_DIR}/packaging/duogrid-admin.1 $<TARGET_FILE:duogrid-admin>
    COMMAND gzip -9 -n -f ${PROJECT_BINARY_DIR}/packaging/duogrid-admin.1
    DEPENDS duogrid-admin VERBATIM)
  list(APPEND DUOGRID_MANUALS ${PROJECT_BINARY_DIR}/packaging/duogrid-admin.1.gz)
endif()
add_custom_target(duogrid_manuals ALL DEPENDS ${DUOGRID_MANUALS})
install(FILES ${DUOGRID_MANUALS} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duogrid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "master and detail records in two linked grids")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # duogrid_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DUOGRID_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Both programs load libpq at their first server connection (dlopen), where dpkg-shlibdeps
# cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5")
# Qt draws no text without a font, and a fresh system may have none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core | fonts-freefont-ttf")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description; CPack puts the summary before it and indents its lines.
set(CPACK_PACKAGE_DESCRIPTION "Duogrid enters and browses two related tables: a master table of names and
a detail table of lines that belong to a name, in one window of two linked
grids. The tables are SQLite files in a folder, or tables on a PostgreSQL
server that a team shares; duogrid-admin sets them up and checks them.")
include(CPack)
