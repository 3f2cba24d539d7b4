# The stand-in writers' ordered parallel formatting on Windows threads: the
# 32-bit build's program, run under Wine.
if(NOT TARGET standin_export)
  return()
endif()

if(WIN32)
  add_executable(ordered_pieces_win ${CMAKE_CURRENT_LIST_DIR}/../standin/ordered_pieces_win.cpp)
  target_link_libraries(ordered_pieces_win PRIVATE standin_export)
  return()
endif()

pdgpx_add_wine_test(NAME standin_ordered_pieces COMMAND ordered_pieces_win.exe)
