# `cmake --install` gives a relocatable tree: bin/orvanta finds everything in
# ../share/orvanta (textures, fonts, time zones, texts), and the desktop
# entry and icon go where desktops look for them.
include(GNUInstallDirs)
install(TARGETS orvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanta
  OPTIONAL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/locales DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanta)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/orvanta.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/orvanta.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
