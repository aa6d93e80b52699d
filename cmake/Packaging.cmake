# Installs like a Linux desktop application (cmake --install, any prefix) and packs a .deb (cpack).
#
# The layout is fixed, not taken from GNUInstallDirs: the application finds its Languages folder and
# licence beside the executable, else in ../share/voxtrel/ from the executable's folder.

set(VOXTREL_APP_ID com.kestrova.Voxtrel)

install(TARGETS voxtrel RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/languages/ DESTINATION share/voxtrel/Languages
    PATTERN .keep EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/license.txt DESTINATION share/voxtrel)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VOXTREL_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/app.svg
    DESTINATION share/icons/hicolor/scalable/apps RENAME ${VOXTREL_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VOXTREL_APP_ID}.metainfo.xml DESTINATION share/metainfo)
# Where Debian looks for a package's licence.
install(FILES ${PROJECT_SOURCE_DIR}/license.txt DESTINATION share/doc/voxtrel RENAME copyright)

# The manual page and the changelog, compressed as Debian wants them: best compression, no name or
# time stamp inside. Made with the executable, which is all that scripts/package builds.
set(VOXTREL_DOCS_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/voxtrel.1.in ${VOXTREL_DOCS_DIR}/voxtrel.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${VOXTREL_DOCS_DIR}/changelog COPYONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${VOXTREL_DOCS_DIR}/voxtrel.1.gz ${VOXTREL_DOCS_DIR}/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${VOXTREL_DOCS_DIR}/voxtrel.1 ${VOXTREL_DOCS_DIR}/changelog
    DEPENDS ${VOXTREL_DOCS_DIR}/voxtrel.1 ${VOXTREL_DOCS_DIR}/changelog
    COMMENT "Compressing the manual page and the changelog")
add_custom_target(voxtrel_docs DEPENDS ${VOXTREL_DOCS_DIR}/voxtrel.1.gz ${VOXTREL_DOCS_DIR}/changelog.gz)
add_dependencies(voxtrel voxtrel_docs)
install(FILES ${VOXTREL_DOCS_DIR}/voxtrel.1.gz DESTINATION share/man/man1)
install(FILES ${VOXTREL_DOCS_DIR}/changelog.gz DESTINATION share/doc/voxtrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voxtrel)
set(CPACK_PACKAGE_VENDOR "${VOXTREL_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "speech to text for audio and video files")
# Wrapped as Debian wants a package's long description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Voxtrel sends an audio or video file to the cloud speech service you choose\n"
    "(IBM Watson, Microsoft Azure, OpenAI Whisper or Deepgram) and shows its\n"
    "transcript, ready to edit, copy or save. It also records from the microphone\n"
    "and takes dictation offline.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian ships executables; the version block lives in an allocated section and stays.
set(CPACK_STRIP_FILES ON)
# Directories in the package read 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrova <voxtrel@kestrova.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kestrova.com/")
# The libraries come from the executable itself (dpkg-shlibdeps). ffmpeg is run, not linked;
# without CA certificates no HTTPS request can be verified.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, ca-certificates")
# A Secret Service keeps the API keys (else a 0600 file); the offline recognizer's English model
# is a data package no library names; flags for the language chooser; Qt's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | keepassxc, pocketsphinx-en-us, famfamfam-flag-png, qt6-wayland")

include(CPack)
