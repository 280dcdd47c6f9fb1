# The Debian package: `cpack --config build/CPackConfig.cmake` (or the `package` target) builds
# vantorix_<version>_amd64.deb from what `cmake --install` puts under /usr, with the AppStream
# metainfo, the copyright file, the changelog and the manual page that Debian's tools expect of a
# package.

set(VANTORIX_HOMEPAGE "https://vantorix.example.org" CACHE STRING "The game's home page")
set(VANTORIX_SCREENSHOTS_URL "${VANTORIX_HOMEPAGE}/screenshots" CACHE STRING
  "Where the home page serves docs/*.png, for software centres")
set(VANTORIX_MAINTAINER "Vantorix developers <vantorix@example.org>" CACHE STRING
  "The package's maintainer, as Debian writes it")
set(VANTORIX_RELEASE_DATE "2026-12-17" CACHE STRING "The date of this version (YYYY-MM-DD)")
# No licence has been chosen: the metadata says so rather than claim one.
set(VANTORIX_LICENSE "LicenseRef-proprietary")
set(VANTORIX_LICENSE_TEXT " All rights reserved. No licence to copy, modify or distribute the game has been granted yet.")
set(VANTORIX_APPSTREAM_ID "org.example.vantorix")
set(VANTORIX_DEVELOPER_ID "org.example")
string(SUBSTRING "${VANTORIX_RELEASE_DATE}" 0 4 VANTORIX_COPYRIGHT_YEARS)

set(package_data "${CMAKE_BINARY_DIR}/package")
configure_file(data/vantorix.metainfo.xml.in
  "${package_data}/${VANTORIX_APPSTREAM_ID}.metainfo.xml" @ONLY)
configure_file(data/copyright.in "${package_data}/copyright" @ONLY)
execute_process(COMMAND date -u -R -d "${VANTORIX_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE VANTORIX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(data/changelog.in "${package_data}/changelog" @ONLY)
configure_file(data/vantorix.6.in "${package_data}/vantorix.6" @ONLY)
# Debian wants the changelog and manual compressed, without a name or time in the gzip header.
execute_process(COMMAND gzip -9nf "${package_data}/changelog" "${package_data}/vantorix.6"
  COMMAND_ERROR_IS_FATAL ANY)

install(FILES "${package_data}/${VANTORIX_APPSTREAM_ID}.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${package_data}/copyright" "${package_data}/changelog.gz"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantorix)
install(FILES "${package_data}/vantorix.6.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantorix)
set(CPACK_PACKAGE_VENDOR "The Vantorix developers")
set(CPACK_PACKAGE_CONTACT "${VANTORIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rhythm-dodge game that flies through the bands of a song")
set(CPACK_PACKAGE_DESCRIPTION
  "Vantorix turns a song into four short flights down a neon tunnel, one for each\n\
frequency band (bass, mid, high-mid and treble). Obstacles come from the band's\n\
energy and the tunnel pulses with the music. Songs come from video and music\n\
pages through yt-dlp, or from the player's own audio files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VANTORIX_HOMEPAGE}")
# The shared libraries' packages come from dpkg-shlibdeps; the programs the game runs and its
# font are added here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, yt-dlp, fonts-freefont-ttf")
include(CPack)
