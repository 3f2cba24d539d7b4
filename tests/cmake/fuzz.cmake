# Short, bounded runs of every fuzz program of the sanitize tree (fuzz/*.cpp),
# seeded with the GPX corpus and small versions of the hostile fixtures
# (tests/hostile/seeds). New inputs go to a folder of this tree, never to
# the corpus itself. Without the corpus (a clone on its own) the runs start
# from the hostile seeds alone.
if(NOT WIN32 AND NOT PDGPX_SANITIZE)
  set(fuzz_seeds ${PROJECT_SOURCE_DIR}/tests/hostile/seeds)
  if(PDGPX_HAVE_CORPUS)
    list(PREPEND fuzz_seeds ${PDGPX_CORPUS})
  endif()
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source IN LISTS fuzz_sources)
    get_filename_component(target ${source} NAME_WE)
    set(work_corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${target})
    file(MAKE_DIRECTORY ${work_corpus})
    pdgpx_add_sanitize_test(NAME ${target} TIMEOUT 300
        COMMAND ${target} ${work_corpus} ${fuzz_seeds}
            -max_total_time=60 -max_len=65536 -timeout=20 -rss_limit_mb=4096
            -print_final_stats=1)
  endforeach()
endif()
