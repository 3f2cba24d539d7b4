# LatLonToUtm against GeographicLib's and PROJ's UTM on one million track
# positions. Both libraries are needed by this benchmark alone.
find_path(PDGPX_GEOGRAPHICLIB_INCLUDE GeographicLib/TransverseMercator.hpp)
find_library(PDGPX_GEOGRAPHICLIB_LIBRARY GeographicLib)
find_package(PROJ CONFIG QUIET)
if(PDGPX_GEOGRAPHICLIB_INCLUDE AND PDGPX_GEOGRAPHICLIB_LIBRARY AND PROJ_FOUND)
  add_executable(utm_bench ${CMAKE_CURRENT_LIST_DIR}/utm_bench.cpp)
  target_include_directories(utm_bench SYSTEM PRIVATE ${PDGPX_GEOGRAPHICLIB_INCLUDE})
  target_link_libraries(utm_bench PRIVATE
      pdgpx_lib benchmark::benchmark ${PDGPX_GEOGRAPHICLIB_LIBRARY} PROJ::proj)
else()
  message(WARNING "GeographicLib or PROJ not found: the UTM benchmark is skipped")
endif()
