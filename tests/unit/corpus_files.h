// The real GPX files beside the project (PDGPX_CORPUS_DIR, ../shared/corpus).
// A clone on its own has none: a test that reads them is then skipped, and
// says so, rather than failing or passing on nothing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#define PDGPX_SKIP_WITHOUT_CORPUS()                                                  \
  do {                                                                               \
    if (!std::filesystem::is_directory(PDGPX_CORPUS_DIR)) {                          \
      GTEST_SKIP() << "needs the GPX files of ../shared/corpus beside the project (" \
                   << PDGPX_CORPUS_DIR << "), which is missing";                     \
    }                                                                                \
  } while (false)
