# The Debian packages, made by `cpack -G DEB` in a build tree (scripts/package):
#
#   orvane_<version>_<arch>.deb          the app, orvane-cli, the desktop
#                                        file, icons, metainfo, polkit action
#                                        and the storage peer's user unit
#   orvane-devnode_<version>_<arch>.deb  the development node
#
# Each description's first line is its package's summary (a summary for the
# whole project would be put in front of both).
#
# One package per install component: "app" (every install rule that names no
# component) and "devnode". Tests, benchmarks, samples and build-time tools
# install nothing, so no package holds them. Depends lists the shared
# libraries' packages as dpkg-shlibdeps finds them, plus what the app loads at
# run time that no linker sees (QML modules, plug-ins).
set(ORVANE_PACKAGE_MAINTAINER "The ORVANE developers <maintainers@orvane.org>"
    CACHE STRING "Maintainer field of the Debian packages: Name <email>")

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "The ORVANE developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL app devnode)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_APP_PACKAGE_NAME orvane)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION net)
set(CPACK_COMPONENT_APP_DESCRIPTION
    "client for a peer-to-peer network of AI beings
ORVANE is a Qt Quick desktop app for beings: persistent AI personas that
live on a federation of HTTP nodes. One Ed25519 identity, sealed on this
computer under your password, signs you in to any node; the app picks and
fails over between nodes itself.
.
The package also holds orvane-cli, the command-line companion, and a
systemd user unit that runs the storage peer headless (orvane-peer).")
# Loaded by name at run time: the QML modules the views import, and the
# desktop's file dialogs. Voice, media codecs, the keyring and the font are
# optional: without them the app says so or falls back.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qtqml-workerscript, qml6-module-qtmultimedia")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS
    "fonts-roboto, qt6-speech-speechd-plugin, speech-dispatcher-espeak-ng, pocketsphinx-en-us, gstreamer1.0-plugins-good, gstreamer1.0-libav, gnome-keyring | keepassxc, qt6-xdgdesktopportal-platformtheme, qt6-wayland")

set(CPACK_DEBIAN_DEVNODE_PACKAGE_NAME orvane-devnode)
set(CPACK_DEBIAN_DEVNODE_PACKAGE_SECTION net)
set(CPACK_COMPONENT_DEVNODE_DESCRIPTION
    "development node of the ORVANE network
orvane-devnode is a real local node (HTTP, SQLite) for tests, demos and
self-hosting; --mesh 3 --base-port 7701 runs the three nodes that a default
build of the app uses as its seeds. The development maintainer key is in
/usr/share/orvane-devnode/dev-maintainer.seed. Read 'Running a public node'
in /usr/share/doc/orvane-devnode/README.md before putting one on a public
address.")

include(CPack)
