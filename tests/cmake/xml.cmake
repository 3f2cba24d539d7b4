# The XML reader's Windows test programs, run under Wine: the text-mode input
# against the C runtime's own, and deep nesting on a 1 MiB thread stack.
if(WIN32)
  foreach(program textmode_compare xml_deep_nesting)
    add_executable(${program} ${PROJECT_SOURCE_DIR}/tests/wine/${program}.cpp)
    target_link_libraries(${program} PRIVATE pdgpx_lib)
    target_link_options(${program} PRIVATE -municode)
  endforeach()
endif()
pdgpx_add_wine_test(NAME textmode_compare COMMAND textmode_compare.exe)
pdgpx_add_wine_test(NAME xml_deep_nesting COMMAND xml_deep_nesting.exe)
