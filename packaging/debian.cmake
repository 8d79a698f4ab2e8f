# The Debian package: `cpack -G DEB` in the build folder makes
# qvimage_<version>_<arch>.deb with everything `cmake --install` installs, under
# /usr. Its run-time libraries come from dpkg-shlibdeps; the fonts the text
# drawing maps its face names to and the Qt platform plugins are named here,
# since no program links them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvimage)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "image component for dynamic web pages, with its automation runtime and page host")
set(CPACK_PACKAGE_DESCRIPTION
    "The automation object qvImage.qvImageObject (libqvImage.so) draws charts, adjusts and
transforms pictures, applies effects, loads picture files and sends BMP, PNG, GIF or JPEG to
a file or into the HTTP response. With it: the automation runtime (libqvcom, qvreg, headers,
pkg-config file and CMake package), the page host pagehost that runs JavaScript .asp pages,
the programs setup and imagedemo, and example pages.")
if(NOT CPACK_PACKAGE_CONTACT)
    set(CPACK_PACKAGE_CONTACT "qvImage developers <qvimage@localhost>")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(QV_PACKAGE_DEPENDS fontconfig fonts-liberation fonts-dejavu-core fonts-wqy-zenhei)
if(QV_BUILD_GUI)
    list(APPEND QV_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
list(JOIN QV_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
