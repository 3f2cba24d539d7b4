# The host's survey of a GPX file (standin/host/gpx_survey.h): how fast it
# reads, which is what it adds to the import of a regular file.
if(NOT TARGET standin_gpx_survey)
  return()
endif()
add_executable(survey_bench ${CMAKE_CURRENT_LIST_DIR}/survey_bench.cpp)
target_link_libraries(survey_bench PRIVATE standin_gpx_survey benchmark::benchmark)
