# What `cmake --install` puts where (KestrelInstallDirs.cmake), and the Debian package
# `cpack -G DEB` makes of it.

set(KESTREL_APP_ID org.kestrel.Kestrel)
set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)

foreach(program kestrel kestrel-cli kestrel-player)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(module kestrel_effects_qt kestrel_tone_hook)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${KESTREL_INSTALL_PKGLIBDIR})
  endif()
endforeach()
install(FILES resources/kestrelxboxformat.ini DESTINATION ${KESTREL_INSTALL_DATADIR})
install(FILES docs/kestrel-guide.html DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrel)
install(FILES docs/kestrel-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${desktop_dir}/${KESTREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${desktop_dir}/${KESTREL_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/share/${KESTREL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/share/${KESTREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the drawing, and pictures of it in the sizes desktops ask for.
set(icon_svg ${desktop_dir}/${KESTREL_APP_ID}.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_pngs "")
foreach(size 16 24 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/share/icons/${size}x${size}/${KESTREL_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(kestrel_icons ALL DEPENDS ${icon_pngs})

# The package. The programs open FFmpeg and SDL2 at run time, so their libraries are
# declared here by package name (shlibdeps sees only what is linked).
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VENDOR "Kestrel")
set(CPACK_PACKAGE_CONTACT "Kestrel developers <kestrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop video converter with device profiles")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrel converts video and audio files with a catalogue of profiles for players, phones,\n\
consoles, DVD/VCD/SVCD, HD and common formats, in windows (kestrel) or from a terminal\n\
(kestrel-cli).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# libavcodec-extra59 is Debian's build of libavcodec59 with the extra encoders.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1, \
libavcodec59 (>= 7:5.1) | libavcodec-extra59 (>= 7:5.1), libavformat59 (>= 7:5.1), \
libavutil57 (>= 7:5.1), libswscale6 (>= 7:5.1), libswresample4 (>= 7:5.1), \
libavfilter8 (>= 7:5.1), libavdevice59 (>= 7:5.1), libsdl2-2.0-0 (>= 2.26), \
libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libqt6dbus6 (>= 6.4), \
qt6-qpa-plugins")
include(CPack)
