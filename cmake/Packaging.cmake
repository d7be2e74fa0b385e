# Installation and packages. Linux: install() rules in the freedesktop layout and a Debian package
# through CPack (scripts/package). macOS and Windows: the bundle and the GUI program built in
# host/ are deployed by scripts/package-macos and scripts/package-windows.ps1, which end in CPack's
# DragNDrop (DMG) and NSIS generators configured here.

include(GNUInstallDirs)

set(LMS_PACKAGE_NAME "tarnik-lms")
# Every package file names these two settings; give the real ones when building a package to ship
# (scripts/package passes LMS_PACKAGE_MAINTAINER and LMS_PACKAGE_HOMEPAGE from its environment).
set(LMS_PACKAGE_MAINTAINER "Tarnik LMS developers <lms@tarnik.example>"
  CACHE STRING "Maintainer named in the packages: Name <address>")
set(LMS_PACKAGE_HOMEPAGE "https://tarnik.example/" CACHE STRING "Home page named in the packages")
if(LMS_PACKAGE_MAINTAINER MATCHES "\\.example>$" OR LMS_PACKAGE_HOMEPAGE MATCHES "\\.example/")
  message(STATUS "Packages name the placeholder maintainer or home page: set LMS_PACKAGE_MAINTAINER and LMS_PACKAGE_HOMEPAGE")
endif()

set(CPACK_PACKAGE_NAME "${LMS_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "Tarnik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${LMS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${LMS_PACKAGE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Tarnik learning platform")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tarnik LMS")
set(CPACK_PACKAGE_EXECUTABLES "Tarnik_LMS" "Tarnik LMS")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")

if(APPLE)
  # Copied as deployed and signed by scripts/package-macos: an install step that rewrote the
  # program's RPATH or stripped it would break the signature.
  install(DIRECTORY "${CMAKE_BINARY_DIR}/host/Tarnik_LMS.app" DESTINATION . USE_SOURCE_PERMISSIONS)
  set(CPACK_GENERATOR "DragNDrop")
  set(CPACK_DMG_VOLUME_NAME "Tarnik LMS")
  set(CPACK_DMG_FORMAT "UDZO")
  set(CPACK_PACKAGE_FILE_NAME "Tarnik_LMS-${PROJECT_VERSION}-macos-${CMAKE_SYSTEM_PROCESSOR}")
  # The bundle is deployed (macdeployqt, libmpv's libraries) in the build tree before CPack
  # copies it, by scripts/package-macos.
elseif(WIN32)
  # The deployment folder windeployqt fills (Qt, QML modules, translations, libmpv) is
  # installed as it is.
  set(LMS_WINDOWS_DEPLOY_DIR "${CMAKE_BINARY_DIR}/deploy" CACHE PATH "Folder scripts/package-windows.ps1 deploys into")
  install(DIRECTORY "${LMS_WINDOWS_DEPLOY_DIR}/" DESTINATION .)
  set(CPACK_GENERATOR "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "Tarnik_LMS-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_NSIS_DISPLAY_NAME "Tarnik LMS")
  set(CPACK_NSIS_PACKAGE_NAME "Tarnik LMS")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "Tarnik_LMS.exe")
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN "Tarnik_LMS.exe")
  set(CPACK_NSIS_URL_INFO_ABOUT "${LMS_PACKAGE_HOMEPAGE}")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # The program sits at the top of the installation folder (libmpv beside it), not in bin/:
  # the Start menu entry of CPACK_PACKAGE_EXECUTABLES points there.
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
  # Links of the program's scheme start the installed program, or reach the running one (it
  # takes them as its argument). SHCTX: the machine's classes when installed for all users.
  set(lms_url_key "Software\\\\Classes\\\\${LMS_URL_SCHEME}")
  string(JOIN "\n" CPACK_NSIS_EXTRA_INSTALL_COMMANDS
    "WriteRegStr SHCTX '${lms_url_key}' '' 'URL:Tarnik LMS'"
    "WriteRegStr SHCTX '${lms_url_key}' 'URL Protocol' ''"
    "WriteRegStr SHCTX '${lms_url_key}\\\\DefaultIcon' '' '$INSTDIR\\\\Tarnik_LMS.exe,0'"
    "WriteRegStr SHCTX '${lms_url_key}\\\\shell\\\\open\\\\command' '' '\"$INSTDIR\\\\Tarnik_LMS.exe\" \"%1\"'")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "DeleteRegKey SHCTX '${lms_url_key}'")
  if(LMS_ICON_ICO)
    set(CPACK_NSIS_MUI_ICON "${LMS_ICON_ICO}")
    set(CPACK_NSIS_MUI_UNIICON "${LMS_ICON_ICO}")
  endif()
else()
  # App is the program's own library: a private folder, found through the program's RUNPATH.
  set(LMS_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/${LMS_PACKAGE_NAME}")
  file(RELATIVE_PATH lms_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${LMS_PRIVATE_LIBDIR}")
  set_target_properties(Tarnik_LMS PROPERTIES INSTALL_RPATH "$ORIGIN/${lms_bin_to_lib}")
  # The QML modules of App, the UI kit and the video view, and the fonts, are compiled into the
  # library's resources (qrc:/qt-project.org/imports, qrc:/fonts): nothing else to install for them.
  install(TARGETS Tarnik_LMS RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(TARGETS App LIBRARY DESTINATION "${LMS_PRIVATE_LIBDIR}" NAMELINK_SKIP)

  string(TIMESTAMP LMS_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP LMS_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(lms_linux "${PROJECT_SOURCE_DIR}/packaging/linux")
  set(lms_staged "${CMAKE_BINARY_DIR}/packaging")
  configure_file("${lms_linux}/tarnik-lms.desktop.in" "${lms_staged}/${LMS_BUNDLE_ID}.desktop" @ONLY)
  configure_file("${lms_linux}/tarnik-lms.metainfo.xml.in" "${lms_staged}/${LMS_BUNDLE_ID}.metainfo.xml" @ONLY)
  install(FILES "${lms_staged}/${LMS_BUNDLE_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${lms_staged}/${LMS_BUNDLE_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  install(FILES "${LMS_ICON_SVG}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
    RENAME "${LMS_BUNDLE_ID}.svg")
  if(TARGET lms_icons)
    install(DIRECTORY "${LMS_ICON_DIR}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")
  endif()

  # Debian's copyright file (with the bundled font's licence), a compressed changelog and man page.
  file(STRINGS "${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt" lms_ofl_lines)
  set(LMS_OFL_TEXT "")
  foreach(line IN LISTS lms_ofl_lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      string(APPEND LMS_OFL_TEXT " .\n")
    else()
      string(APPEND LMS_OFL_TEXT " ${line}\n")
    endif()
  endforeach()
  string(STRIP "${LMS_OFL_TEXT}" LMS_OFL_TEXT)
  set(LMS_OFL_TEXT " ${LMS_OFL_TEXT}")
  configure_file("${lms_linux}/copyright.in" "${lms_staged}/copyright" @ONLY)
  configure_file("${lms_linux}/changelog.in" "${lms_staged}/changelog" @ONLY)
  configure_file("${lms_linux}/Tarnik_LMS.1.in" "${lms_staged}/Tarnik_LMS.1" @ONLY)
  foreach(plain changelog Tarnik_LMS.1)
    add_custom_command(OUTPUT "${lms_staged}/${plain}.gz"
      COMMAND gzip -9 --no-name --keep --force "${lms_staged}/${plain}"
      DEPENDS "${lms_staged}/${plain}"
      VERBATIM)
  endforeach()
  add_custom_target(lms_package_docs ALL DEPENDS "${lms_staged}/changelog.gz" "${lms_staged}/Tarnik_LMS.1.gz")
  set(lms_docdir "${CMAKE_INSTALL_DATADIR}/doc/${LMS_PACKAGE_NAME}")
  install(FILES "${lms_staged}/copyright" "${lms_staged}/changelog.gz" DESTINATION "${lms_docdir}")
  install(FILES "${lms_staged}/Tarnik_LMS.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

  set(CPACK_GENERATOR "DEB")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
  set(CPACK_DEBIAN_PACKAGE_SECTION "education")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  # The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Students sign in with an SMS code, browse and buy courses, watch their lessons\n"
    "in the secure player with notes and bookmarks, read the course PDFs and talk\n"
    "to support. The interface is Persian and right to left, with Jalali dates and\n"
    "prices in toman.")
  string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/app")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # What dpkg-shlibdeps cannot see: libmpv (opened at run time), the QML modules and the platform
  # plug-ins the engine loads, and Qt's Persian translations (kept with the Qt they belong to).
  file(STRINGS "${PROJECT_SOURCE_DIR}/scripts/packages.txt" lms_package_lines)
  set(lms_runtime_packages libmpv2 qt6-translations-l10n)
  set(lms_in_section FALSE)
  foreach(line IN LISTS lms_package_lines)
    if(line MATCHES "^#")
      string(FIND "${line}" "loaded at run time" lms_runtime_header)
      if(lms_runtime_header GREATER -1)
        set(lms_in_section TRUE)
      else()
        set(lms_in_section FALSE)
      endif()
    elseif(lms_in_section AND NOT line STREQUAL "")
      list(APPEND lms_runtime_packages "${line}")
    endif()
  endforeach()
  list(JOIN lms_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  # Voice clips play through Qt Multimedia's GStreamer back end (AAC clips through libav);
  # Wayland sessions get a native window instead of XWayland.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-wayland")
endif()

include(CPack)
