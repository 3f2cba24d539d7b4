# The projection's own sine, cosine and tangent: their speed against the
# platform's functions, and the long accuracy check (run by hand; the unit
# test samples two million arguments).
add_executable(utm_trig_bench ${CMAKE_CURRENT_LIST_DIR}/utm_trig_bench.cpp)
target_link_libraries(utm_trig_bench PRIVATE pdgpx_lib benchmark::benchmark)

find_package(Threads REQUIRED)
add_executable(utm_trig_accuracy ${CMAKE_CURRENT_LIST_DIR}/utm_trig_accuracy.cpp)
target_link_libraries(utm_trig_accuracy PRIVATE pdgpx_lib Threads::Threads)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_link_libraries(utm_trig_accuracy PRIVATE quadmath)
endif()
