// The command line of gpx-import.
#pragma once

#include <string>
#include <vector>

namespace host {

struct Options {
  std::vector<std::u16string> inputs;
  std::vector<std::u16string> outputs;     // -o: for the single input
  std::vector<std::u16string> extensions;  // -t: ".dxf" / ".svg", beside each input
  std::u16string directory;                // -d: instead of beside each input
  std::u16string plugin;                   // empty: the one beside the program
  std::u16string core;                     // empty: the one beside the program
  double textHeight = 0;                   // --text-height in metres; 0: by the drawing's size
  bool trace = false;
  bool about = false;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. On a usage error returns
// false with `error` set to a one-line explanation: an unknown option or
// value, -o with -t (but -o - with one -t), -d or several inputs, or two inputs (or one twice) that
// would write the same file. On Windows, input names with * or ? are
// expanded first (wildcards.h), so that these checks see the files.
bool ParseOptions(const std::vector<std::u16string>& args, Options& options, std::string& error);

// The output name that stands for standard output: -o -.
inline constexpr char16_t kStandardOutput[] = u"-";

// Whether the drawing goes to standard output (-o -), in the format of the
// one -t given.
bool ToStandardOutput(const Options& options);

// The files the drawing of `input` is written to: the -o names, or the
// input's name with each -t extension (default .dxf), in the -d folder if
// one is given.
std::vector<std::u16string> OutputsFor(const Options& options, const std::u16string& input);

// The name the drawing of `input` carries, which its outputs are named
// after: "stdin" for standard input, a compressed file's name without ".gz",
// any other input's name as it was given.
std::u16string DrawingNameFor(const std::u16string& input);

// Whether an output of some input is that input itself, by the files'
// identity (file_identity.h); true with `error` set to say which. Asked
// before any file is read.
bool FindOutputOverInput(const Options& options, std::string& error);

extern const char kUsage[];

}  // namespace host
