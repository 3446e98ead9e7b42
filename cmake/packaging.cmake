# `cpack -G DEB` in the build folder makes the client's Debian package: the binary, its desktop
# entry, metainfo and icons (the stand-in service is a development tool and stays out).
set(CPACK_PACKAGE_NAME quillhaven)
set(CPACK_PACKAGE_VENDOR "Quillhaven")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Email workspace for the Quillhaven mail service")
set(CPACK_PACKAGE_DESCRIPTION
    "Desktop client of the Quillhaven hosted e-mail service: inbox, compose and reply, templates and bulk send, domains and addresses, developer tools, wallet and help agent.")
set(CPACK_PACKAGE_CONTACT "Quillhaven <support@quillhaven.co.tz>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quillhaven.co.tz")
set(CPACK_COMPONENTS_ALL client)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries it links come from dpkg-shlibdeps; what it only loads or calls at run time
# is named here: the tray library (either one), the icon theme, and the keyring, voices and
# dictionaries that make the desktop experience complete.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libayatana-appindicator3-1 | libappindicator3-1, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | keepassxc, espeak-ng-data, pulseaudio | pipewire-pulse, hunspell-en-us, hunspell-sw")

include(CPack)
