#include "standin/host/options.h"

#include "platform/text16.h"
#include "standin/host/host_text.h"

namespace host {

const char kUsage[] =
    "Usage: gpx-import [OPTION]... FILE.gpx...\n"
    "Imports GPX files with the GPX plug-in, as the CAD application does, into\n"
    "drawings of the core library, and saves each drawing as DXF and/or SVG.\n"
    "\n"
    "  -o, --output OUT    write the drawing to OUT; .dxf or .svg chooses the\n"
    "                      format; may be given more than once (one input only)\n"
    "  -t, --type dxf|svg  write beside each input, under its name with this\n"
    "                      extension; may be given more than once\n"
    "                      (default, without -o: -t dxf)\n"
    "  -d, --directory DIR with -t: write into DIR (made if need be) instead of\n"
    "                      beside the inputs\n"
    "      --plugin PATH   the plug-in library (default: pdgpx.dll or\n"
    "                      libpdgpx.so beside this program)\n"
    "      --core PATH     the core library (default: Pandrel.dll or\n"
    "                      libPandrel.so beside this program)\n"
    "      --trace         print every call of the plug-in into the core\n"
    "      --about         print what the plug-in says about itself and exit\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit\n"
    "\n"
    "For each file one line: waypoints, track segments, vertices, extents in\n"
    "metres (UTM), the time the import and the saving took, files written.\n"
    "On Windows the plug-in's message boxes are printed to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  every file was imported and saved\n"
    "  1  some file could not be read, imported or saved (the others were done)\n"
    "  2  usage error\n"
    "  3  the plug-in or the core library cannot be used\n";

namespace {

bool EndsWithIgnoringCase(const std::u16string& text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char16_t c = text[text.size() - suffix.size() + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
    if (c != suffix[i]) return false;
  }
  return true;
}

bool KnownOutput(const std::u16string& path) {
  return EndsWithIgnoringCase(path, u".dxf") || EndsWithIgnoringCase(path, u".svg");
}

}  // namespace

bool ParseOptions(const std::vector<std::u16string>& args, Options& options, std::string& error) {
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    if (onlyFiles || arg.empty() || arg[0] != u'-' || arg == u"-") {
      options.inputs.push_back(arg);
      continue;
    }
    // "--name=value" as well as "--name value".
    std::u16string name = arg, value;
    bool hasValue = false;
    if (arg.starts_with(u"--")) {
      const std::size_t equals = arg.find(u'=');
      if (equals != std::u16string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        hasValue = true;
      }
    }
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        error = "option " + platform::Utf16ToUtf8(name) + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto noValue = [&]() {
      if (hasValue) error = "option " + platform::Utf16ToUtf8(name) + " takes no value";
      return !hasValue;
    };
    if (name == u"--") {
      onlyFiles = true;
    } else if (name == u"-h" || name == u"--help") {
      if (!noValue()) return false;
      options.help = true;
    } else if (name == u"--version") {
      if (!noValue()) return false;
      options.version = true;
    } else if (name == u"--about") {
      if (!noValue()) return false;
      options.about = true;
    } else if (name == u"--trace") {
      if (!noValue()) return false;
      options.trace = true;
    } else if (name == u"-o" || name == u"--output") {
      if (!takeValue()) return false;
      if (!KnownOutput(value)) {
        error = "cannot tell the format of " + platform::Utf16ToUtf8(value) + ": its name must end in .dxf or .svg";
        return false;
      }
      options.outputs.push_back(value);
    } else if (name == u"-t" || name == u"--type") {
      if (!takeValue()) return false;
      std::u16string lower = value;
      for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
      if (lower != u"dxf" && lower != u"svg") {
        error = "unknown type " + platform::Utf16ToUtf8(value) + " (dxf or svg)";
        return false;
      }
      options.extensions.push_back(u"." + lower);
    } else if (name == u"-d" || name == u"--directory") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "option " + platform::Utf16ToUtf8(name) + " needs a folder name";
        return false;
      }
      options.directory = value;
    } else if (name == u"--plugin" || name == u"--core") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "option " + platform::Utf16ToUtf8(name) + " needs a file name";
        return false;
      }
      (name == u"--plugin" ? options.plugin : options.core) = value;
    } else {
      error = "unknown option " + platform::Utf16ToUtf8(arg);
      return false;
    }
  }
  if (options.help || options.version || options.about) return true;
  if (options.inputs.empty()) {
    error = "no input file";
    return false;
  }
  if (!options.outputs.empty() && !options.directory.empty()) {
    error = "-d goes with -t, not with -o";
    return false;
  }
  if (!options.outputs.empty() && options.inputs.size() > 1) {
    error = "-o names the output of a single input file; use -t with several";
    return false;
  }
  return true;
}

}  // namespace host
