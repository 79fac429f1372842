# `cpack -G DEB` in the build directory makes a Debian package of what `cmake --install`
# installs. Its dependencies are the libraries the programs link, found by dpkg-shlibdeps
# (Debian's dpkg-dev), and Qt's translations.
set(CPACK_PACKAGE_NAME solar-iv)
set(CPACK_PACKAGE_VENDOR "solar-iv developers")
# Who answers for the package: `-DSOLAR_IV_MAINTAINER="Name <address>"` for a package that
# someone else builds and hands out. The default is the address the project's history is
# written under.
set(SOLAR_IV_MAINTAINER "solar-iv maintainers <maintainers@users.noreply.c-seed-594314c0.example>"
    CACHE STRING "The Debian package's maintainer, as NAME <ADDRESS>")
set(CPACK_PACKAGE_CONTACT "${SOLAR_IV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SOLAR_IV_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Simulate the I-V characteristic of an illuminated solar cell")
# Each line within 80 columns once the control file indents it by one.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "solar-iv computes the current-voltage characteristic of an illuminated solar\n"
  "cell with the single-diode model, lists and plots every point, and derives the\n"
  "short-circuit current, open-circuit voltage, maximum power, fill factor,\n"
  "efficiency and differential resistances, in x87 extended precision. It comes\n"
  "with a window (solar-iv) and a batch command (solar-iv-measure), which also\n"
  "fits measured curves and compares listings.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY solar-iv)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SOLAR_IV_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the linked libraries: Qt's Japanese texts for its file dialog and the memo's menu.
set(CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS "qt6-translations-l10n")
# The window's fonts: the IPA faces stand in for the ones the window was designed with.
set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, fonts-ipafont-mincho")
# Two packages: solar-iv with the programs, and python3-solar-iv with the module, which holds
# the libraries it links (they are static), so that it needs the interpreter and numpy only
# beside what dpkg-shlibdeps finds.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main)
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME solar-iv)
set(CPACK_DEBIAN_MAIN_FILE_NAME DEB-DEFAULT)
# Each package's first line is its own synopsis: CPackDeb would put the one summary before
# both descriptions, so the summary goes into the programs' description here and CPack keeps
# its default summary, which it does not prepend.
set(CPACK_DEBIAN_MAIN_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
if(SOLAR_IV_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-solar-iv)
  set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.999), python3-numpy")
  string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Python module of solar-iv: runs, the exact solver, fits, studies, comparisons\n"
    "solar_iv gives Python the listing-exact run of solar-iv, its exact\n"
    "single-diode current, the fit of measured curves, studies on every core and\n"
    "the comparison of listings, on numpy arrays.")
endif()
include(CPack)
