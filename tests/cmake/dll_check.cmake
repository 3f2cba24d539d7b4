# pdgpx.dll as a host's loader sees it, read with the cross binutils: image
# format, imports, exports and the marker string table. Native tree only, and
# only when it builds the Windows tree.
if(NOT WIN32 AND NOT PDGPX_SANITIZE AND PDGPX_HAVE_WIN32)
  find_program(PDGPX_MINGW_OBJDUMP i686-w64-mingw32-objdump)
  find_program(PDGPX_MINGW_WINDRES i686-w64-mingw32-windres)
  if(PDGPX_MINGW_OBJDUMP AND PDGPX_MINGW_WINDRES)
    add_test(NAME dll_check
        COMMAND ${PROJECT_SOURCE_DIR}/tests/dll_check.sh ${PDGPX_WIN32_DIR}/bin/pdgpx.dll
                ${PDGPX_MINGW_OBJDUMP} ${PDGPX_MINGW_WINDRES})
    set_tests_properties(dll_check PROPERTIES TIMEOUT 120)
  else()
    message(WARNING "mingw-w64 objdump or windres not found: dll_check is skipped")
  endif()
endif()
