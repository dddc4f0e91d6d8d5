# The Debian package (`cpack -G DEB` in the build folder): the program in /usr/bin, its published
# folders in /usr/share/netdisk, the systemd unit, and /etc/netdisk/netdisk.env as a conffile. The
# maintainer scripts of deploy/debian make the user netdisk and its data folder.
#
# The unit and the settings file go to absolute places, so they belong to the component "debian",
# which `cmake --install` leaves out: an install under /usr/local keeps to its prefix.
set(debian_unit ${CMAKE_BINARY_DIR}/debian/netdisk.service)
file(READ ${CMAKE_SOURCE_DIR}/deploy/netdisk.service unit_text)
string(REPLACE "/usr/local/bin/netdisk" "/usr/bin/netdisk" unit_text "${unit_text}")
string(REPLACE "Install the program with\n# `cmake --install build/release --prefix /usr/local`, make the user and the data folder, run\n# `netdisk init-db --root /var/lib/netdisk` as that user, then copy this file to\n# /etc/systemd/system/ and `systemctl enable --now netdisk` (README, \"Install\")."
               "The Debian package netdisk installs it and\n# enables it (README, \"Debian package\")."
               unit_text "${unit_text}")
if(NOT unit_text MATCHES "\nExecStart=/usr/bin/netdisk serve\n")
  message(FATAL_ERROR "deploy/netdisk.service: no ExecStart=/usr/local/bin/netdisk serve to point "
                      "at /usr/bin/netdisk for the Debian package")
endif()
file(CONFIGURE OUTPUT ${debian_unit} CONTENT "${unit_text}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/deploy/netdisk.service)
install(FILES ${debian_unit} DESTINATION /lib/systemd/system COMPONENT debian EXCLUDE_FROM_ALL)
# 640 from the start: the group becomes netdisk in postinst, once the user exists.
install(FILES deploy/netdisk.env DESTINATION /etc/netdisk
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES deploy/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian
        EXCLUDE_FROM_ALL)
# The package's version has a Debian revision (0.5-1), so its changelog is changelog.Debian.
set(debian_changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
execute_process(COMMAND gzip -9n INPUT_FILE ${CMAKE_SOURCE_DIR}/deploy/debian/changelog
                OUTPUT_FILE ${debian_changelog} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/deploy/debian/changelog)
install(FILES ${debian_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian
        EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME netdisk)
set(CPACK_PACKAGE_VENDOR netdisk)
set(NETDISK_PACKAGE_MAINTAINER "netdisk administrators <netdisk@example.org>"
    CACHE STRING "The Maintainer of the Debian package: the organisation that builds it")
set(CPACK_PACKAGE_CONTACT "${NETDISK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web net disk for the staff of one organisation")
set(CPACK_PACKAGE_DESCRIPTION
    "One server process that is its own web server: accounts, folders, uploads\n\
and downloads in the browser, with its data in /var/lib/netdisk (SQLite by\n\
default, or a PostgreSQL server).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME netdisk)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# import-mdb reads the older installation's Access database with mdb-export.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mdbtools")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/deploy/debian/conffiles ${CMAKE_SOURCE_DIR}/deploy/debian/postinst
    ${CMAKE_SOURCE_DIR}/deploy/debian/prerm ${CMAKE_SOURCE_DIR}/deploy/debian/postrm)
include(CPack)
