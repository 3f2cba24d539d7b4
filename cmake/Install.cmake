# What `cmake --install` puts where, and a Debian package of the same.
#   native:  bin/gpx-import, and lib/libpdgpx.so and lib/libPandrel.so beside
#            it in ../lib (the host looks there, and finds them by RPATH
#            $ORIGIN/../lib as well);
#            lib/pdgpx/win32/: the Windows build's pdgpx.dll, Pandrel.dll and
#            gpx-import.exe, which stand together (a Windows program finds
#            its DLLs beside it), when the native tree builds them too;
#   Windows: bin/ with gpx-import.exe, pdgpx.dll and Pandrel.dll.
# Always lib/, not a multiarch folder: the host's rule is ../lib.
set(PDGPX_INSTALL_LIBDIR lib)

if(WIN32)
  install(TARGETS gpx-import pdgpx Pandrel
      RUNTIME DESTINATION bin
      LIBRARY DESTINATION bin)
  return()
endif()

set_target_properties(gpx-import PROPERTIES INSTALL_RPATH "$ORIGIN/../${PDGPX_INSTALL_LIBDIR}")
install(TARGETS gpx-import RUNTIME DESTINATION bin)
install(TARGETS pdgpx Pandrel LIBRARY DESTINATION ${PDGPX_INSTALL_LIBDIR})
if(PDGPX_HAVE_WIN32)
  install(PROGRAMS
      ${PDGPX_WIN32_DIR}/bin/gpx-import.exe
      ${PDGPX_WIN32_DIR}/bin/pdgpx.dll
      ${PDGPX_WIN32_DIR}/bin/Pandrel.dll
      DESTINATION ${PDGPX_INSTALL_LIBDIR}/pdgpx/win32)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pdgpx)
set(CPACK_PACKAGE_VENDOR "GPX plug-in team")
set(CPACK_PACKAGE_CONTACT "${PDGPX_AUTHOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "GPX import plug-in with a stand-in host that writes DXF and SVG")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
include(CPack)
