# The native tree drives two more builds of the same sources, so that one
# configure, one build and one ctest cover everything:
#   win32/     the 32-bit Windows DLL and test programs (mingw-w64), whose
#              tests run under Wine in a prefix of this tree's own;
#   sanitize/  clang with AddressSanitizer and UBSan, and the fuzz targets.
include(ExternalProject)

find_program(PDGPX_MINGW_CXX i686-w64-mingw32-g++)
find_program(PDGPX_WINE wine)
find_program(PDGPX_CLANGXX clang++)

set(PDGPX_WIN32_DIR ${CMAKE_BINARY_DIR}/win32)
set(PDGPX_SAN_DIR ${CMAKE_BINARY_DIR}/sanitize)
set(PDGPX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(PDGPX_WINE_RUN ${PROJECT_SOURCE_DIR}/tests/wine/wine-run.sh)

set(PDGPX_HAVE_WIN32 OFF)
if(PDGPX_WITH_WIN32 AND PDGPX_MINGW_CXX AND PDGPX_WINE)
  set(PDGPX_HAVE_WIN32 ON)
  ExternalProject_Add(win32_build
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${PDGPX_WIN32_DIR}
      CMAKE_GENERATOR Ninja
      CMAKE_ARGS
          -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
          -DCMAKE_BUILD_TYPE=Release
          -DPDGPX_AUTHOR=${PDGPX_AUTHOR}
          -DBUILD_TESTING=${BUILD_TESTING}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON)

  add_test(NAME wine.setup COMMAND ${PDGPX_WINE_RUN} --start)
  add_test(NAME wine.cleanup COMMAND ${PDGPX_WINE_RUN} --stop)
  set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine
      ENVIRONMENT WINEPREFIX=${PDGPX_WINEPREFIX} TIMEOUT 300)
  set_tests_properties(wine.cleanup PROPERTIES FIXTURES_CLEANUP wine
      ENVIRONMENT WINEPREFIX=${PDGPX_WINEPREFIX})
elseif(PDGPX_WITH_WIN32)
  message(WARNING "mingw-w64 or wine not found: the Windows build and its tests are skipped")
endif()

set(PDGPX_HAVE_SANITIZE OFF)
if(PDGPX_WITH_SANITIZE AND PDGPX_CLANGXX)
  set(PDGPX_HAVE_SANITIZE ON)
  ExternalProject_Add(sanitize_build
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${PDGPX_SAN_DIR}
      CMAKE_GENERATOR Ninja
      CMAKE_ARGS
          -DCMAKE_C_COMPILER=clang
          -DCMAKE_CXX_COMPILER=${PDGPX_CLANGXX}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DPDGPX_SANITIZE=ON
          -DPDGPX_WITH_WIN32=OFF
          -DPDGPX_WITH_SANITIZE=OFF
          -DPDGPX_BUILD_BENCH=OFF
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON)
endif()

# Registers test <prefix>.<name>, which runs <program> (and its arguments)
# from <dir>/bin, in that folder, and names it in `pdgpx_test_name`.
function(pdgpx_add_tree_test prefix dir default_timeout)
  cmake_parse_arguments(arg "" "NAME;TIMEOUT" "COMMAND;RUNNER" ${ARGN})
  list(POP_FRONT arg_COMMAND program)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${default_timeout})
  endif()
  add_test(NAME ${prefix}.${arg_NAME}
      COMMAND ${arg_RUNNER} ${dir}/bin/${program} ${arg_COMMAND}
      WORKING_DIRECTORY ${dir}/bin)
  set_tests_properties(${prefix}.${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  set(pdgpx_test_name ${prefix}.${arg_NAME} PARENT_SCOPE)
endfunction()

# pdgpx_add_wine_test(NAME <name> COMMAND <program.exe> [args...] [TIMEOUT s])
# Runs <program.exe> of the Windows build's bin/ folder under Wine. Arguments
# are passed as they are; the Windows build's bin/ is the working directory.
function(pdgpx_add_wine_test)
  if(PDGPX_HAVE_WIN32)
    pdgpx_add_tree_test(wine ${PDGPX_WIN32_DIR} 600 ${ARGN} RUNNER ${PDGPX_WINE_RUN})
    set_tests_properties(${pdgpx_test_name} PROPERTIES FIXTURES_REQUIRED wine
        ENVIRONMENT WINEPREFIX=${PDGPX_WINEPREFIX})
  endif()
endfunction()

# pdgpx_add_sanitize_test(NAME <name> COMMAND <program> [args...] [TIMEOUT s])
# Runs <program> of the sanitizer build's bin/ folder.
function(pdgpx_add_sanitize_test)
  if(PDGPX_HAVE_SANITIZE)
    pdgpx_add_tree_test(san ${PDGPX_SAN_DIR} 900 ${ARGN})
    set_tests_properties(${pdgpx_test_name} PROPERTIES ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
endfunction()
