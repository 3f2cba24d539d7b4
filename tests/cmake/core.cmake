# The core binding's and the stand-in core's tests.

if(TARGET unit_tests)
  # The unit tests load the stand-in cores from their own folder.
  target_compile_definitions(unit_tests PRIVATE
      PDSI_CORE_DIR="$<TARGET_FILE_DIR:Pandrel>")
  add_dependencies(unit_tests
      Pandrel PdCoreNoFirst PdCoreNo134 PdCoreNoLast PdCoreNoStrAddDrwNew)
endif()
