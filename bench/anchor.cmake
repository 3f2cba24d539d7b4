# The pugixml-based converter that gpx-import is timed against
# (bench/gpx_import_vs_anchor.sh).
find_package(pugixml REQUIRED)
if(TARGET Pandrel)
  add_executable(pugixml_anchor ${CMAKE_CURRENT_LIST_DIR}/pugixml_anchor.cpp)
  target_link_libraries(pugixml_anchor PRIVATE pdgpx_lib Pandrel pugixml::pugixml)
endif()
