# The Debian package (make package, or cpack -G DEB in the build folder):
# the three programs, a manual page for each, the README and the table
# definitions of both engines, the new-installation script with the demo's
# SQL as examples, with the copyright file (machine-readable
# format; the product is proprietary) and the Debian changelog that lintian
# asks for. Its run-time dependencies are computed from the programs
# (dpkg-shlibdeps: libc, libstdc++, the unixODBC library and Nettle); the
# SQLite3 ODBC driver is recommended, FreeTDS suggested.

# The version is the program's own version text.
set(LUG_VERSION ${PROJECT_VERSION})
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE LUG_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT LUG_DEB_ARCH)
  set(LUG_DEB_ARCH amd64)
endif()
set(LUG_DEB_RELEASE 1)
set(LUG_PACKAGE_FILE ${CMAKE_BINARY_DIR}/lug-transfer_${LUG_VERSION}-${LUG_DEB_RELEASE}_${LUG_DEB_ARCH}.deb)
# Maintainer field and changelog signature: a name and a mail address on a
# real domain (lintian refuses localhost and root); set it for a delivery.
set(LUG_DEB_MAINTAINER "lug-transfer maintainers <lug-transfer@vantesium.example>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

# The changelog entry is of this version; its date is the build's
# (SOURCE_DATE_EPOCH, when set, makes it reproducible).
string(TIMESTAMP LUG_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP LUG_DEB_YEAR "%Y" UTC)
set(LUG_DOC_DIR ${CMAKE_BINARY_DIR}/package-doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${LUG_DOC_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${LUG_DOC_DIR}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${LUG_DOC_DIR}/changelog.Debian.gz
  COMMAND gzip -9 -n -c ${LUG_DOC_DIR}/changelog.Debian > ${LUG_DOC_DIR}/changelog.Debian.gz
  DEPENDS ${LUG_DOC_DIR}/changelog.Debian VERBATIM)
add_custom_target(package-doc ALL DEPENDS ${LUG_DOC_DIR}/changelog.Debian.gz)

set(LUG_MAN_PAGES lug-transfer lug-ini lug-report)
set(LUG_MAN_GZ "")
foreach(page ${LUG_MAN_PAGES})
  set(src ${PROJECT_SOURCE_DIR}/man/${page}.1)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${src} > ${gz}
    DEPENDS ${src} VERBATIM)
  list(APPEND LUG_MAN_GZ ${gz})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${LUG_MAN_GZ})

install(TARGETS lug-transfer lug-ini lug-report RUNTIME DESTINATION bin)
install(FILES ${LUG_MAN_GZ} DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${LUG_DOC_DIR}/copyright
              ${LUG_DOC_DIR}/changelog.Debian.gz DESTINATION share/doc/lug-transfer)
install(FILES ${PROJECT_SOURCE_DIR}/db/README.md DESTINATION share/doc/lug-transfer/db)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/db/sqlite ${PROJECT_SOURCE_DIR}/db/mssql
        DESTINATION share/doc/lug-transfer/db)
# The script that sets up a new installation, its helpers and the demo's
# client: the script finds the table scripts at ../db/sqlite, as in the
# repository.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/new-installation.sh
        DESTINATION share/doc/lug-transfer/examples)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/installation.sh
        DESTINATION share/doc/lug-transfer/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/db/demo DESTINATION share/doc/lug-transfer/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lug-transfer)
set(CPACK_PACKAGE_VERSION ${LUG_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUG_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LUG_DEB_ARCH})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${LUG_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "payroll transfer batch of the time recording")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "lug-transfer turns the booked time-account values of one billing circle\n"
    "and period into payroll transfer records, recomputes earlier periods and\n"
    "interim billings as difference records and hands the result to the\n"
    "circle's payroll program as staging tables and import files, through ODBC.\n"
    "Every completed run leaves an HTML transfer report; lug-report writes one\n"
    "again for a stored billing, lug-ini writes the enciphered configuration file.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsqliteodbc)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS tdsodbc)
set(CPACK_STRIP_FILES ON)
include(CPack)
