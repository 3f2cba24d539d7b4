# The install into a fresh prefix, and the Debian package: the installed
# host runs from another folder (tests/standin/install_test.py). Natively
# only; the Windows files it installs are run under Wine there.
if(WIN32 OR CMAKE_CROSSCOMPILING OR PDGPX_SANITIZE)
  return()
endif()
find_program(PDGPX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PDGPX_SYSTEM_PYTHON python3)
find_program(PDGPX_DPKG_DEB dpkg-deb)
set(install_test_args --build ${PROJECT_BINARY_DIR})
if(PDGPX_DPKG_DEB)
  list(APPEND install_test_args --package)
endif()
if(PDGPX_HAVE_WIN32)
  add_test(NAME wine.install
      COMMAND ${PDGPX_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/../standin/install_test.py
          ${install_test_args} --work ${CMAKE_CURRENT_BINARY_DIR}/install-test
          --wine ${PDGPX_WINE_RUN})
  set_tests_properties(wine.install PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT WINEPREFIX=${PDGPX_WINEPREFIX} TIMEOUT 900)
else()
  add_test(NAME install
      COMMAND ${PDGPX_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/../standin/install_test.py
          ${install_test_args} --work ${CMAKE_CURRENT_BINARY_DIR}/install-test)
  set_tests_properties(install PROPERTIES TIMEOUT 900)
endif()
