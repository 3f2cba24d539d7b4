#include "standin/host/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "standin/core/path_text.h"
#include "standin/host/file_identity.h"
#include "standin/host/files.h"
#include "standin/host/shown_name.h"
#include "standin/host/wildcards.h"

namespace host {

const char kUsage[] =
    "Usage: gpx-import [OPTION]... FILE.gpx...\n"
    "Imports GPX files with the GPX plug-in, as the CAD application does, into\n"
    "drawings of the core library, and saves each drawing as DXF and/or SVG.\n"
    "FILE may be - for standard input, a pipe or a FIFO, and may be gzip-\n"
    "compressed (FILE.gpx.gz); the outputs of - are named after \"stdin\", those\n"
    "of FILE.gpx.gz after FILE.gpx.\n"
    "\n"
    "  -o, --output OUT    write the drawing to OUT; .dxf or .svg chooses the\n"
    "                      format; may be given more than once (one input only,\n"
    "                      not with -t or -d); -o - with one -t writes it to\n"
    "                      standard output, and the report to standard error\n"
    "  -t, --type dxf|svg  write beside each input, under its name with this\n"
    "                      extension; may be given more than once\n"
    "                      (default, without -o: -t dxf)\n"
    "  -d, --directory DIR with -t: write into DIR (made if need be) instead of\n"
    "                      beside the inputs; two inputs of the same name (whose\n"
    "                      names differ only in the case of ASCII letters count\n"
    "                      as the same) cannot both write there\n"
    "      --text-height METRES\n"
    "                      the height of the DXF's labels and the size of its\n"
    "                      waypoint marks (default: about a sixtieth of the\n"
    "                      drawing's larger side); for a plot at 1:N, letters\n"
    "                      of h mm are h * N / 1000 m (2.5 mm at 1:10 000: 25)\n"
    "      --plugin PATH   the plug-in library (default: pdgpx.dll or\n"
    "                      libpdgpx.so beside this program, or else in\n"
    "                      ../lib from it)\n"
    "      --core PATH     the core library (default: Pandrel.dll or\n"
    "                      libPandrel.so, found alike)\n"
    "      --trace         print every call of the plug-in into the core\n"
    "      --about         print what the plug-in says about itself and exit\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit\n"
    "\n"
    "For each file one line: waypoints, track segments, vertices, extents in\n"
    "metres (UTM), the UTM zones, the time the import and the saving took,\n"
    "files written. On standard error: a warning when the positions lie in more\n"
    "than one UTM zone, and notes of a file that gives nothing to draw, of\n"
    "routes (not imported), of positions lacking lat or lon (drawn with 0), of\n"
    "GPX elements with a namespace prefix (not read as GPX).\n"
    "On Windows the plug-in's message boxes are printed to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  every file was imported and saved\n"
    "  1  some file could not be read, imported or saved (the others were done)\n"
    "  2  usage error\n"
    "  3  the plug-in or the core library cannot be used\n";

namespace {

using standin::AsciiLower;

bool KnownOutput(const std::u16string& path) {
  return path == kStandardOutput || standin::EndsWithIgnoringCase(path, u".dxf") ||
         standin::EndsWithIgnoringCase(path, u".svg");
}

// What an option does with its value (empty for an option that takes
// none); false with `error` set if the value is not acceptable.
using Apply = bool (*)(Options& options, const std::u16string& name, const std::u16string& value,
                       std::string& error);

// The long name is compared without a null test, so every row needs one. The functions are lambdas
// without captures, which is what lets them convert to plain pointers in a constant table.
struct OptionRow {
  const char16_t* shortName;  // null if there is none
  const char16_t* longName;
  bool takesValue;
  Apply apply;
};

// Its answer serves directly as the row's answer. An empty value gets this far through "--core="
// or through an empty argument after "--core".
bool NeedsName(const std::u16string& name, const std::u16string& value, const char* what,
               std::string& error) {
  if (!value.empty()) return true;
  error = "option " + ShownName(name) + " needs a " + what;
  return false;
}

// Letters of a thousand kilometres are no drawing's; the bound keeps every
// size the writers compute from it finite.
constexpr double kLargestTextHeight = 1e6;

// A length in metres: a plain decimal number above 0, "2.5" or "25".
bool ParseTextHeight(const std::u16string& value, double& metres) {
  std::string text;
  for (const char16_t c : value) {
    if (c > 0x7F) return false;
    text += static_cast<char>(c);
  }
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, metres, std::chars_format::fixed);
  return failure == std::errc{} && stop == end && std::isfinite(metres) && metres > 0 &&
         metres <= kLargestTextHeight;
}

constexpr OptionRow kOptions[] = {
    {u"-h", u"--help", false,
     [](Options& o, const std::u16string&, const std::u16string&, std::string&) {
       // The assignment yields true, so this one expression both sets the flag and reports
       // success; the other flags do the same.
       return o.help = true;
     }},
    {nullptr, u"--version", false,
     [](Options& o, const std::u16string&, const std::u16string&, std::string&) {
       return o.version = true;
     }},
    {nullptr, u"--about", false,
     [](Options& o, const std::u16string&, const std::u16string&, std::string&) {
       return o.about = true;
     }},
    {nullptr, u"--trace", false,
     [](Options& o, const std::u16string&, const std::u16string&, std::string&) {
       return o.trace = true;
     }},
    {u"-o", u"--output", true,
     [](Options& o, const std::u16string&, const std::u16string& value, std::string& error) {
       // Refused while parsing, so that a name without a known format stops the run before any
       // import.
       if (!KnownOutput(value)) {
         error = "cannot tell the format of " + ShownName(value) +
                 ": its name must end in .dxf or .svg";
         return false;
       }
       o.outputs.push_back(value);
       return true;
     }},
    {u"-t", u"--type", true,
     [](Options& o, const std::u16string&, const std::u16string& value, std::string& error) {
       // "-t SVG" and "-t svg" must give the same extension, since the text stored here becomes
       // part of the file name.
       const std::u16string lower = AsciiLower(value);
       if (lower != u"dxf" && lower != u"svg") {
         error = "unknown type " + ShownName(value) + " (dxf or svg)";
         return false;
       }
       // A repeated type is not noticed here: "-t dxf -t dxf" stores ".dxf" twice, and
       // FindSharedOutput then reports the output as named twice.
       o.extensions.push_back(u"." + lower);
       return true;
     }},
    {u"-d", u"--directory", true,
     [](Options& o, const std::u16string& name, const std::u16string& value, std::string& error) {
       // Stored before the check, which does no harm as an empty value fails the whole parse. If
       // the option is repeated, the last value stands.
       o.directory = value;
       return NeedsName(name, value, "folder name", error);
     }},
    {nullptr, u"--text-height", true,
     [](Options& o, const std::u16string&, const std::u16string& value, std::string& error) {
       if (ParseTextHeight(value, o.textHeight)) return true;
       error =
           "--text-height takes a height in metres above 0 and at most 1000000, such as "
           "2.5 or 25, not " +
           ShownName(value);
       return false;
     }},
    {nullptr, u"--plugin", true,
     [](Options& o, const std::u16string& name, const std::u16string& value, std::string& error) {
       o.plugin = value;
       return NeedsName(name, value, "file name", error);
     }},
    {nullptr, u"--core", true,
     [](Options& o, const std::u16string& name, const std::u16string& value, std::string& error) {
       o.core = value;
       return NeedsName(name, value, "file name", error);
     }},
};

const OptionRow* FindOption(const std::u16string& name) {
  for (const OptionRow& row : kOptions) {
    if ((row.shortName != nullptr && name == row.shortName) || name == row.longName) return &row;
  }
  return nullptr;
}

// A path as a key under which two names of one file meet: "a/./b.dxf" and
// "a/B.DXF" are the same file on Windows, and are taken as the same
// everywhere, so that a command does the same on every platform.
std::u16string FileKey(const std::u16string& path) {
  // Works on the text alone, without touching the disk, so it also serves outputs that do not
  // exist yet; links are not followed.
  return AsciiLower(std::filesystem::path(path).lexically_normal().u16string());
}

// The first output that two inputs (or one input twice) would both write.
bool FindSharedOutput(const Options& options, std::string& error) {
  std::map<std::u16string, const std::u16string*> writers;  // output key -> input
  for (const std::u16string& input : options.inputs) {
    for (const std::u16string& output : OutputsFor(options, input)) {
      const auto [at, added] = writers.emplace(FileKey(output), &input);
      if (added) continue;
      const std::u16string& first = *at->second;
      if (&first == &input) {
        error = ShownName(output) + " is named twice as an output";
      } else if (first == input) {
        error = ShownName(input) + " is given twice";
      } else {
        error = ShownName(first) + " and " + ShownName(input) + " would both be written to " +
                ShownName(output);
      }
      return true;
    }
  }
  return false;
}

// -o -: the only output, of one input, its format given by one -t.
bool CheckStandardOutput(const Options& options, std::string& error) {
  if (options.outputs.size() > 1) {
    error = "-o - writes the drawing to standard output, and goes with no other -o";
  } else if (options.extensions.size() != 1) {
    error =
        "-o - writes the drawing to standard output: give its format with one -t dxf or "
        "-t svg";
  } else if (!options.directory.empty()) {
    error = "-d goes with -t, not with -o";
  } else if (options.inputs.size() > 1) {
    error = "-o names the output of a single input file; use -t with several";
  } else {
    return true;
  }
  return false;
}

// The combinations of options that cannot work; false with `error` set.
bool CheckCombination(const Options& options, std::string& error) {
  if (options.inputs.empty()) {
    error = "no input file";
  } else if (!options.outputs.empty() && !options.directory.empty()) {
    error = "-d goes with -t, not with -o";
  } else if (std::count(options.outputs.begin(), options.outputs.end(), kStandardOutput) > 0) {
    return CheckStandardOutput(options, error);
  } else if (!options.outputs.empty() && !options.extensions.empty()) {
    error = "-o and -t do not go together: -o names the output, -t writes beside the input";
  } else if (!options.outputs.empty() && options.inputs.size() > 1) {
    error = "-o names the output of a single input file; use -t with several";
  } else if (FindSharedOutput(options, error)) {
    // error set
  } else {
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The name an input's outputs are named after: standard input's is
// "stdin", and a compressed file's is its name without ".gz".
std::u16string OutputStem(const std::u16string& input) {
  if (input == u"-") return u"stdin";
  // "track.gpx.gz" gives "track.gpx"; the extension that is left is dealt with by WithExtension.
  if (standin::EndsWithIgnoringCase(input, u".gz")) return input.substr(0, input.size() - 3);
  return input;
}

}  // namespace

// Uses the same stem as OutputsFor, but keeps the input's folder even when a directory option
// sends the outputs elsewhere.
std::u16string DrawingNameFor(const std::u16string& input) { return OutputStem(input); }

bool ToStandardOutput(const Options& options) {
  return options.outputs.size() == 1 && options.outputs.front() == kStandardOutput;
}

// Explicit outputs are returned unchanged whatever the input is, which works only because
// CheckCombination allows them with a single input. Otherwise there is one name for each requested
// type.
std::vector<std::u16string> OutputsFor(const Options& options, const std::u16string& input) {
  if (!options.outputs.empty()) return options.outputs;
  std::u16string stem = OutputStem(input);
  if (!options.directory.empty()) {
    stem = options.directory;
    // Either kind of slash counts as an ending, so "out" becomes "out/" and "out/" is not doubled.
    if (!stem.ends_with(u'/') && !stem.ends_with(u'\\')) stem += u'/';
    // The input's own folder is dropped here, so "a/t.gpx" and "b/t.gpx" both lead to "out/t.gpx";
    // FindSharedOutput catches that.
    stem += standin::BaseName(OutputStem(input));
  }
  std::vector<std::u16string> outputs;
  // The default type is applied here and never stored, so an empty extensions list still means
  // that no type was given, which CheckCombination relies on.
  if (options.extensions.empty()) outputs.push_back(WithExtension(stem, u".dxf"));
  for (const std::u16string& extension : options.extensions)
    outputs.push_back(WithExtension(stem, extension));
  return outputs;
}

bool FindOutputOverInput(const Options& options, std::string& error) {
  for (const std::u16string& input : options.inputs) {
    for (const std::u16string& output : OutputsFor(options, input)) {
      if (output == kStandardOutput || !SameFile(input, output)) continue;
      error = ShownName(input) + ": the output " + ShownName(output) + " would overwrite the input";
      return true;
    }
  }
  return false;
}

// Options are stored as they are met, so after a false result `options` may be partly filled and
// should not be used.
bool ParseOptions(const std::vector<std::u16string>& args, Options& options, std::string& error) {
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    // The test for an empty argument must come before arg[0] is looked at. A lone "-" is an input,
    // and after "--" so is a name such as "-x.gpx".
    if (onlyFiles || arg.empty() || arg[0] != u'-' || arg == u"-") {
      for (std::u16string& input : ExpandWildcards(arg)) options.inputs.push_back(std::move(input));
      continue;
    }
    if (arg == u"--") {
      onlyFiles = true;
      continue;
    }
    // "--name=value" as well as "--name value".
    std::u16string name = arg, value;
    // Only long options are split, and at the first "=": "--core=a=b" gives the name "--core" and
    // the value "a=b". "-o=x.dxf" is looked up whole and is unknown.
    const std::size_t equals = arg.starts_with(u"--") ? arg.find(u'=') : std::u16string::npos;
    const bool hasValue = equals != std::u16string::npos;
    if (hasValue) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    const OptionRow* row = FindOption(name);
    if (row == nullptr) {
      error = "unknown option " + ShownName(arg);
      return false;
    }
    if (!row->takesValue && hasValue) {
      error = "option " + ShownName(name) + " takes no value";
      return false;
    }
    // Asks whether a value was given, not whether it is empty: "--core=" must not swallow the next
    // argument.
    if (row->takesValue && !hasValue) {
      if (i + 1 >= args.size()) {
        error = "option " + ShownName(name) + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, so "-d --trace" names a folder
      // "--trace". Advancing i keeps it from being read again as an argument of its own.
      value = args[++i];
    }
    if (!row->apply(options, name, value, error)) return false;
  }
  // These requests need no input file, so the combination check, which would complain of a missing
  // one, is passed over. Errors in single options have been reported by now.
  if (options.help || options.version || options.about) return true;
  return CheckCombination(options, error);
}

}  // namespace host
