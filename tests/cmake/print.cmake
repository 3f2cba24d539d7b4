# The copy that scripts/print-dxf.sh prints, read back with ezdxf: every
# drawing inside its frame, the frame inside the page's margins. LibreCAD,
# which prints it, is not needed (tests/standin/print_copy_test.py).
if(WIN32 OR CMAKE_CROSSCOMPILING OR PDGPX_SANITIZE)
  return()
endif()
find_program(PDGPX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PDGPX_SYSTEM_PYTHON python3)
set(print_copy_test ${PDGPX_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/../standin/print_copy_test.py
    --host ${PROJECT_BINARY_DIR}/bin/gpx-import)
add_test(NAME standin.print_copy
    COMMAND ${print_copy_test} --work ${CMAKE_CURRENT_BINARY_DIR}/print-copy
        ${PROJECT_SOURCE_DIR}/examples/example.gpx ${CMAKE_CURRENT_LIST_DIR}/../standin/labels.gpx)
file(GLOB print_corpus_files ${PDGPX_CORPUS}/*.gpx)
if(PDGPX_HAVE_CORPUS)
  add_test(NAME standin.print_copy.corpus
      COMMAND ${print_copy_test} --work ${CMAKE_CURRENT_BINARY_DIR}/print-copy-corpus
          ${print_corpus_files})
else()
  pdgpx_add_corpus_skip(standin.print_copy.corpus)
endif()
set_tests_properties(standin.print_copy PROPERTIES TIMEOUT 300)
if(TEST standin.print_copy.corpus)
  set_tests_properties(standin.print_copy.corpus PROPERTIES TIMEOUT 900)
endif()
