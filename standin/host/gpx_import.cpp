// gpx-import: imports GPX files with the plug-in into drawings of the core
// library and saves them, reporting each file on one line.

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "platform/text16.h"
#include "standin/core/path_text.h"
#include "standin/host/connection.h"
#include "standin/host/files.h"
#include "standin/host/host_text.h"
#include "standin/host/library.h"
#include "standin/host/options.h"

namespace host {

namespace {

enum ExitCode { kAllDone = 0, kSomeFailed = 1, kUsageError = 2, kLibraryUnusable = 3 };

#if defined(_WIN32)
constexpr char16_t kDefaultPlugin[] = u"pdgpx.dll";
constexpr char16_t kDefaultCore[] = u"Pandrel.dll";
#else
constexpr char16_t kDefaultPlugin[] = u"libpdgpx.so";
constexpr char16_t kDefaultCore[] = u"libPandrel.so";
#endif

enum class Outcome { kDone, kFailed, kCoreUnusable };

using Clock = std::chrono::steady_clock;

std::string Duration(Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return seconds < 10 ? Fixed(seconds * 1000, 1) + " ms" : Fixed(seconds, 2) + " s";
}

std::string Counted(std::int64_t count, const char* noun) {
  std::string text = std::to_string(count);
  text += ' ';
  text += noun;
  if (count != 1) text += 's';
  return text;
}

std::string Summary(const std::u16string& input, const DrawingFigures& f,
                    Clock::duration importing, Clock::duration saving,
                    const std::vector<std::u16string>& written) {
  std::string line = platform::Utf16ToUtf8(input) + ": " + Counted(f.waypoints, "waypoint") + ", " +
                     Counted(f.segments, "track segment") + ", " +
                     (f.vertices == 1 ? std::string("1 vertex") : std::to_string(f.vertices) + " vertices") +
                     ", ";
  if (f.hasExtents) {
    line += "extents " + Fixed(f.maxX - f.minX, 1) + " x " + Fixed(f.maxY - f.minY, 1) +
            " m (easting " + Fixed(f.minX, 1) + " to " + Fixed(f.maxX, 1) + ", northing " +
            Fixed(f.minY, 1) + " to " + Fixed(f.maxY, 1) + ")";
  } else {
    line += "no extents";
  }
  line += ", import " + Duration(importing) + ", save " + Duration(saving);
  for (std::size_t i = 0; i < written.size(); ++i)
    line += (i == 0 ? "; wrote " : ", ") + platform::Utf16ToUtf8(written[i]);
  return line + "\n";
}

void PrintRecords(const std::vector<std::string>& records) {
  std::string block;
  for (const std::string& record : records) {
    block += record;
    block += '\n';
    if (block.size() >= (1 << 16)) {
      Out(block);
      block.clear();
    }
  }
  Out(block);
}

class Importer {
 public:
  Importer(const Options& options, const Plugin& plugin, const Core& core,
           const std::u16string& corePath)
      : options_(options), plugin_(plugin), core_(core), corePath_(corePath) {}

  Outcome ImportFile(const std::u16string& input) {
    const std::string shown = platform::Utf16ToUtf8(input);
    std::string reason;
    if (!CheckReadable(input, reason)) {
      Err("gpx-import: " + shown + ": cannot read the file: " + reason + "\n");
      return Outcome::kFailed;
    }
    const std::vector<std::u16string> outputs = OutputsFor(options_, input);
    for (const std::u16string& output : outputs) {
      if (output == input) {
        Err("gpx-import: " + shown + ": the output would overwrite the input\n");
        return Outcome::kFailed;
      }
    }

    void* drawing = core_.CreateDrawing();
    if (drawing == nullptr) {
      Err("gpx-import: " + shown + ": cannot create a drawing: out of memory\n");
      return Outcome::kFailed;
    }
    const Outcome outcome = ImportInto(drawing, input, outputs);
    core_.DeleteDrawing(drawing);
    return outcome;
  }

 private:
  Outcome ImportInto(void* drawing, const std::u16string& input,
                     const std::vector<std::u16string>& outputs) {
    const std::string shown = platform::Utf16ToUtf8(input);
    core_.ResetCounters();
    if (options_.trace) core_.StartRecording();
    const Clock::time_point start = Clock::now();
    const std::int32_t imported = plugin_.Import(drawing, input);
    if (options_.trace) PrintRecords(core_.StopRecording());

    if (imported != 1) {
      const std::string missing = core_.FirstMissingBinding();
      if (!missing.empty()) {
        Err("gpx-import: the core library " + platform::Utf16ToUtf8(corePath_) + " lacks " + missing +
            ", which the plug-in needs; nothing can be imported\n");
        return Outcome::kCoreUnusable;
      }
      // The plug-in answers 0 for a file its reader refused and for one that
      // did not fit in memory alike; the core tells whether it ran out too.
      Err("gpx-import: " + shown +
          ": the plug-in could not read it: not well-formed, or too large for memory" +
          Incomplete("; ") + "\n");
      return Outcome::kFailed;
    }

    // The plug-in loads the core library by the name it was given; if that
    // found a library other than ours, our drawing received nothing.
    if (core_.CallCount("pdDrwNew") == 0) {
      Err("gpx-import: the plug-in did not draw into the core library " + platform::Utf16ToUtf8(corePath_) +
          ": it loaded another library under the name " + platform::Utf16ToUtf8(core_.NameForPlugin()) + "\n");
      return Outcome::kCoreUnusable;
    }

    // The plug-in skips what the core could not make; a drawing with holes
    // is not saved as if it were the file.
    const std::string incomplete = Incomplete(": ");
    if (!incomplete.empty()) {
      Err("gpx-import: " + shown + incomplete + "\n");
      return Outcome::kFailed;
    }

    const Clock::time_point importedAt = Clock::now();
    std::vector<std::u16string> written;
    bool allSaved = true;
    for (const std::u16string& output : outputs) {
      if (core_.Save(drawing, output)) {
        written.push_back(output);
      } else {
        Err("gpx-import: " + shown + ": cannot write " + platform::Utf16ToUtf8(output) + ": " +
            core_.LastSaveError() + "\n");
        allSaved = false;
      }
    }
    const Clock::time_point savedAt = Clock::now();
    const DrawingFigures figures = core_.Figures(drawing);
    Out(Summary(input, figures, importedAt - start, savedAt - importedAt, written));
    if (figures.waypoints == 0 && figures.segments == 0) NoteNothingToDraw(input);
    return allSaved ? Outcome::kDone : Outcome::kFailed;
  }

  // If the core could not carry out every call of the import: `separator`
  // and what was lost. Else "".
  std::string Incomplete(const char* separator) const {
    const std::int32_t failed = core_.OutOfMemoryCount();
    if (failed <= 0) return {};
    return separator + std::string("the drawing is incomplete, nothing written: ") +
           std::to_string(failed) + " of " + std::to_string(core_.CallCount()) +
           " operations failed: out of memory";
  }

  // The import worked but drew nothing: an empty file, a text that is not
  // GPX, or a file of routes only. Worth a word, though not a failure.
  static void NoteNothingToDraw(const std::u16string& input) {
    std::string note = "gpx-import: " + platform::Utf16ToUtf8(input) +
                       ": note: no waypoints or track segments found";
    if (MentionsElement(input, "rte")) note += "; its routes (rte) are not imported";
    Err(note + "\n");
  }

  const Options& options_;
  const Plugin& plugin_;
  const Core& core_;
  const std::u16string& corePath_;
};

void PrintAbout(const PluginAbout& about) {
  Out("Interface:   " + platform::Utf16ToUtf8(about.name) + "\n" +
      "Description: " + platform::Utf16ToUtf8(about.description) + "\n" +
      "Author:      " + platform::Utf16ToUtf8(about.author) + "\n" +
      "Extension:   " + platform::Utf16ToUtf8(about.extension) + "\n" +
      "Filter:      " + platform::Utf16ToUtf8(about.filter) + "\n");
}

int Run(const std::vector<std::u16string>& args) {
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    Err("gpx-import: " + error + "\nTry 'gpx-import --help' for more information.\n");
    return kUsageError;
  }
  if (options.help) {
    Out(kUsage);
    return kAllDone;
  }
  if (options.version) {
    Out("gpx-import (stand-in host of the GPX plug-in) " GPX_IMPORT_VERSION "\n");
    return kAllDone;
  }

  const std::u16string here = ProgramDirectory();
  const std::u16string pluginPath = options.plugin.empty() ? here + kDefaultPlugin : options.plugin;
  const std::u16string corePath = options.core.empty() ? here + kDefaultCore : options.core;

  Plugin plugin;
  if (!plugin.Open(pluginPath, error)) {
    Err("gpx-import: " + error + "\n");
    return kLibraryUnusable;
  }
  if (options.about) {
    PrintAbout(plugin.About());
    return kAllDone;
  }
  Core core;
  if (!core.Open(corePath, error)) {
    Err("gpx-import: " + error + "\n");
    return kLibraryUnusable;
  }
  plugin.SetCoreLibrary(core.NameForPlugin());

  if (!options.directory.empty()) {
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(options.directory), failure);
    if (failure) {
      Err("gpx-import: cannot create the folder " + platform::Utf16ToUtf8(options.directory) + ": " +
          failure.message() + "\n");
      return kSomeFailed;
    }
  }

  Importer importer(options, plugin, core, corePath);
  std::size_t failed = 0;
  const std::size_t count = options.inputs.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (count > 1) {
      // Built by appending: mingw's g++ 12 warns falsely about "text" + string.
      std::string note = "[";
      note += std::to_string(i + 1);
      note += '/';
      note += std::to_string(count);
      note += "] ";
      note += platform::Utf16ToUtf8(standin::BaseName(options.inputs[i]));
      Progress(note);
    }
    const Outcome outcome = importer.ImportFile(options.inputs[i]);
    if (outcome == Outcome::kCoreUnusable) return kLibraryUnusable;
    if (outcome == Outcome::kFailed) ++failed;
  }
  EndProgress();
  if (failed > 0 && count > 1) {
    Err("gpx-import: " + std::to_string(failed) + " of " + std::to_string(count) +
        " files failed\n");
  }
  return failed == 0 ? kAllDone : kSomeFailed;
}

int RunGuarded(const std::vector<std::u16string>& args) {
  SetUpStreams();
  try {
    return Run(args);
  } catch (const std::exception& e) {
    Err(std::string("gpx-import: ") + e.what() + "\n");
    return kSomeFailed;
  }
}

}  // namespace

}  // namespace host

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  return host::RunGuarded(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8ToUtf16(argv[i]));
  return host::RunGuarded(args);
}
#endif
