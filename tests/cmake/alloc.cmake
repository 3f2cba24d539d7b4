# Out of memory at every allocation of an import (tests/alloc): a program
# that replaces the allocator, so native tree only (the sanitizer tree's
# allocator is the sanitizer's own; Windows has no interposition).
if(NOT WIN32 AND NOT PDGPX_SANITIZE AND TARGET Pandrel)
  add_executable(alloc_import_test ${PROJECT_SOURCE_DIR}/tests/alloc/alloc_import_test.cpp)
  target_link_libraries(alloc_import_test PRIVATE pdgpx_reference GTest::gtest GTest::gtest_main)
  target_compile_definitions(alloc_import_test PRIVATE PDGPX_ALLOC_CORE="$<TARGET_FILE:Pandrel>")
  add_dependencies(alloc_import_test Pandrel)
  include(GoogleTest)
  gtest_discover_tests(alloc_import_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endif()
