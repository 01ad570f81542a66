# Where an installation puts the program's files (GNU layout, prefix /usr/local unless
# given), and the paths from the programs' folder to them: an installed program finds its
# catalogue and modules relative to itself, so a package may be unpacked under any prefix.
include(GNUInstallDirs)

set(KESTREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kestrel)
# The Qt effects module and the example frame-hook plug-ins.
set(KESTREL_INSTALL_PKGLIBDIR lib/kestrel)

file(RELATIVE_PATH KESTREL_DATA_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KESTREL_INSTALL_DATADIR})
file(RELATIVE_PATH KESTREL_PKGLIB_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KESTREL_INSTALL_PKGLIBDIR})
