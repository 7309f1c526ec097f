# Installing Penwick the way the Linux desktop expects, and packaging it as a .deb.
include(GNUInstallDirs)

set(PENWICK_APP_ID "dev.penwick.editor")

install(TARGETS penwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  install(FILES packaging/${PENWICK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/${PENWICK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES frontend/penwick-icon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${PENWICK_APP_ID}.svg)

  # Raster sizes for menus and task bars that do not draw vector icons.
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    set(PENWICK_ICON_PNGS)
    foreach(size 16 24 32 48 64 128 256 512)
      set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${PENWICK_APP_ID}.png)
      add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/frontend/penwick-icon.svg
        DEPENDS ${CMAKE_SOURCE_DIR}/frontend/penwick-icon.svg
        VERBATIM)
      list(APPEND PENWICK_ICON_PNGS ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(penwick_icons ALL DEPENDS ${PENWICK_ICON_PNGS})
  else()
    message(WARNING "rsvg-convert not found: only the scalable icon is installed")
  endif()
endif()

set(CPACK_PACKAGE_NAME "penwick")
set(CPACK_PACKAGE_VENDOR "Penwick")
set(CPACK_PACKAGE_CONTACT "Penwick developers <hello@penwick.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Markdown editor made for Claude skills")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://penwick.dev")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "editors")
# Dependencies are read off the linked libraries, so they are Debian's own packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
