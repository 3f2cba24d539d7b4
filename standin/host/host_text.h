// Text helpers of the host: numbers, and writing to the standard streams
// (UTF-8, "\n" line ends on every platform). UTF-8 <-> UTF-16 conversion is
// the platform layer's (platform/text16.h).
#pragma once

#include <string>
#include <string_view>

namespace host {

// `value` with `decimals` places, whatever the locale.
std::string Fixed(double value, int decimals);

// Standard output and standard error; the progress line on a terminal is
// cleared first so that the text does not run into it.
void Out(std::string_view text);
void Err(std::string_view text);

// A one-line progress note on standard error when it is a terminal; replaced
// by the next note, and cleared by the next Out or Err or by EndProgress.
bool ProgressShown();
void Progress(std::string_view text);
void EndProgress();

// Sets the streams up: binary "\n" line ends, UTF-8 on a Windows console.
void SetUpStreams();

}  // namespace host
