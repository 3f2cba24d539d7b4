/*
 * Writes the host's text to the standard streams and formats its numbers. Output and progress
 * notes share one width, which tells the next write how much of the terminal line to blank first.
 */
#include "standin/host/host_text.h"

#include <charconv>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
// The headers below need the types of windows.h.
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

std::size_t progressWidth = 0;  // characters of the progress line now shown

// For a width of 5 this writes a carriage return, five spaces and another return, leaving the
// cursor at column one.
void ClearProgress() {
  if (progressWidth == 0) return;
  std::string blank(progressWidth + 2, ' ');
  blank.front() = blank.back() = '\r';
  std::fwrite(blank.data(), 1, blank.size(), stderr);
  std::fflush(stderr);
  progressWidth = 0;
}

void Write(std::FILE* stream, std::string_view text) {
  ClearProgress();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::string Fixed(double value, int decimals) {
  // The largest double has 309 digits before the point; with sign and point, 89 decimals still
  // fit. Beyond the buffer the result is "?".
  char text[400];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc{} ? std::string(text, end) : std::string("?");
}

void Out(std::string_view text) { Write(stdout, text); }
void Err(std::string_view text) { Write(stderr, text); }

bool ProgressShown() { return StderrIsTerminal(); }

void Progress(std::string_view text) {
  // Off a terminal the width stays 0, so ClearProgress adds no blanks to redirected output.
  if (!ProgressShown()) return;
  ClearProgress();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  progressWidth = text.size();
}

void EndProgress() { ClearProgress(); }

void SetUpStreams() {
#if defined(_WIN32)
  // Text mode would turn each "\n" into "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace host
