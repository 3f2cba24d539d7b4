// gpx-import: imports GPX files with the plug-in into drawings of the core
// library and saves them, reporting each file on one line.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "gpx/utm.h"
#include "platform/text16.h"
#include "standin/core/path_text.h"
#include "standin/host/connection.h"
#include "standin/host/files.h"
#include "standin/host/host_text.h"
#include "standin/host/input_source.h"
#include "standin/host/library.h"
#include "standin/host/options.h"
#include "standin/host/shown_name.h"

namespace host {

namespace {

// Runs the command line from start to exit code: it parses the options, opens the plug-in and the
// core library, tells the plug-in which core to use, then passes the inputs one by one through a
// single Importer. Each input gets a drawing of its own, which is filled by the plug-in, checked
// for completeness, saved to its outputs and deleted. The core's call counters are shared between
// files, so they are reset before an import and read after it to judge the result. A file that
// fails is counted and the run goes on, while a core that cannot be used ends the run at once.
enum ExitCode { kAllDone = 0, kSomeFailed = 1, kUsageError = 2, kLibraryUnusable = 3 };

#if defined(_WIN32)
constexpr char16_t kDefaultPlugin[] = u"pdgpx.dll";
constexpr char16_t kDefaultCore[] = u"Pandrel.dll";
#else
constexpr char16_t kDefaultPlugin[] = u"libpdgpx.so";
constexpr char16_t kDefaultCore[] = u"libPandrel.so";
#endif

// kFailed concerns one input, and Run goes on with the next. kCoreUnusable concerns the library
// that all inputs share, so Run stops there and returns kLibraryUnusable.
enum class Outcome { kDone, kFailed, kCoreUnusable };

using Clock = std::chrono::steady_clock;

// Switches units at ten seconds: 0.25 s is shown as 250 with " ms", 12.5 s as 12.5 with " s". The
// value is compared before rounding, so 9.9996 s still counts as milliseconds.
std::string Duration(Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return seconds < 10 ? Fixed(seconds * 1000, 1) + " ms" : Fixed(seconds, 2) + " s";
}

// Forms the plural by adding an "s" for every count but 1, so 0 gives "0 waypoints". It suits
// regular nouns only, which is why Summary spells out "vertex" and "vertices" itself.
std::string Counted(std::int64_t count, const char* noun) {
  std::string text = std::to_string(count);
  text += ' ';
  text += noun;
  if (count != 1) text += 's';
  return text;
}

// "32N, 33N".
std::string ZoneList(const std::vector<UtmZoneName>& zones) {
  std::string text;
  for (std::size_t i = 0; i < zones.size(); ++i) text += (i == 0 ? "" : ", ") + ZoneText(zones[i]);
  return text;
}

// ", UTM zone 32N" or ", UTM zones 32N, 33N"; nothing without positions.
std::string ZonesPart(const std::vector<UtmZoneName>& zones) {
  if (zones.empty()) return {};
  return (zones.size() == 1 ? ", UTM zone " : ", UTM zones ") + ZoneList(zones);
}

// "2 track segments", or "1 track segment drawn as 3 polylines" when a
// segment longer than a polyline's vertices was drawn in pieces.
std::string SegmentsPart(std::int64_t segments, std::int64_t polylines) {
  std::string text = Counted(segments, "track segment");
  if (polylines != segments) text += " drawn as " + Counted(polylines, "polyline");
  return text;
}

std::string ShownOutput(const std::u16string& output) {
  return output == kStandardOutput ? std::string("standard output") : ShownName(output);
}

std::string Summary(const std::u16string& input, const DrawingFigures& f, const GpxSurvey& survey,
                    Clock::duration importing, Clock::duration saving,
                    const std::vector<std::u16string>& written) {
  const std::vector<UtmZoneName> zones = survey.Zones();
  std::string line =
      ShownName(input) + ": " + Counted(f.waypoints, "waypoint") + ", " +
      SegmentsPart(survey.segments(), f.segments) + ", " +
      (f.vertices == 1 ? std::string("1 vertex") : std::to_string(f.vertices) + " vertices") + ", ";
  if (f.hasExtents) {
    line += "extents " + Fixed(f.maxX - f.minX, 1) + " x " + Fixed(f.maxY - f.minY, 1) +
            " m (easting " + Fixed(f.minX, 1) + " to " + Fixed(f.maxX, 1) + ", northing " +
            Fixed(f.minY, 1) + " to " + Fixed(f.maxY, 1) + ")";
  } else {
    line += "no extents";
  }
  line += ZonesPart(zones);
  line += ", import " + Duration(importing) + ", save " + Duration(saving);
  for (std::size_t i = 0; i < written.size(); ++i)
    line += (i == 0 ? "; wrote " : ", ") + ShownOutput(written[i]);
  return line + "\n";
}

// The report goes to standard error when standard output takes the drawing.
void Report(const Options& options, std::string_view text) {
  if (ToStandardOutput(options)) {
    Err(text);
  } else {
    Out(text);
  }
}

// The writers' settings: the zones the survey found, the text height asked
// for, and for standard output the format of its -t.
SaveSettings SettingsFor(const Options& options, const std::vector<UtmZoneName>& zones) {
  SaveSettings settings;
  for (const UtmZoneName& zone : zones) {
    const bool numbered = zone.number != gpx::kUtmZoneNotAnInteger;
    settings.zones.push_back({numbered ? zone.number : 0, zone.south ? 1 : 0, numbered ? 1 : 0});
  }
  settings.textHeight = options.textHeight;
  if (ToStandardOutput(options)) {
    settings.format = options.extensions.front() == u".svg" ? kPdsiFormatSvg : kPdsiFormatDxf;
  }
  return settings;
}

// Every output's name can be a file's, and every -o output's folder exists;
// else false with `error` set. Asked before anything is read.
bool FindUnwritableOutput(const Options& options, std::string& error) {
  std::string reason;
  for (const std::u16string& input : options.inputs) {
    for (const std::u16string& output : OutputsFor(options, input)) {
      if (output == kStandardOutput) continue;
      // Outputs beside an input share its folder; -d makes its own.
      const bool named = !options.outputs.empty();
      if (named ? CheckOutputPlace(output, reason) : CheckOutputName(output, reason)) continue;
      error = "cannot write " + ShownName(output) + ": " + reason;
      return true;
    }
  }
  return false;
}

void PrintRecords(const Options& options, const std::vector<std::string>& records) {
  std::string block;
  for (const std::string& record : records) {
    block += record;
    block += '\n';
    if (block.size() >= (1 << 16)) {
      Report(options, block);
      block.clear();
    }
  }
  Report(options, block);
}

class Importer {
 public:
  Importer(const Options& options, const Plugin& plugin, const Core& core,
           const std::u16string& corePath)
      : options_(options), plugin_(plugin), core_(core), corePath_(corePath) {}

  // Opens the input before it makes a drawing, so an unreadable file needs no clean-up. The
  // drawing belongs to this method; ImportInto only borrows it.
  Outcome ImportFile(const std::u16string& input) {
    const std::string shown = ShownName(input);
    std::string reason;
    InputSource source;
    if (!source.Open(input, reason)) {
      Err("gpx-import: " + shown + ": cannot read the file: " + reason + "\n");
      return Outcome::kFailed;
    }
    const std::vector<std::u16string> outputs = OutputsFor(options_, input);

    void* drawing = core_.CreateDrawing();
    if (drawing == nullptr) {
      Err("gpx-import: " + shown + ": cannot create a drawing: out of memory\n");
      return Outcome::kFailed;
    }
    // ImportInto returns from many places. Deleting the drawing here, after the call, covers each
    // of those returns.
    const Outcome outcome = ImportInto(drawing, input, source, outputs);
    core_.DeleteDrawing(drawing);
    return outcome;
  }

 private:
  Outcome ImportInto(void* drawing, const std::u16string& input, InputSource& source,
                     const std::vector<std::u16string>& outputs) {
    const std::string shown = ShownName(input);
    core_.ResetCounters();
    if (options_.trace) core_.StartRecording();
    const Clock::time_point start = Clock::now();
    const std::int32_t imported = plugin_.Import(drawing, source.NameForPlugin());
    std::string cut;
    const bool whole = source.Finish(cut);
    const Clock::time_point importedAt = Clock::now();
    if (options_.trace) PrintRecords(options_, core_.StopRecording());

    if (imported != 1) {
      const std::string missing = core_.FirstMissingBinding();
      if (!missing.empty()) {
        Err("gpx-import: the core library " + ShownName(corePath_) + " lacks " + missing +
            ", which the plug-in needs; nothing can be imported\n");
        return Outcome::kCoreUnusable;
      }
      if (!whole) return NotReadWhole(input, cut);
      return NotRead(input, source);
    }

    // The plug-in loads the core library by the name it was given; if that
    // found a library other than ours, our drawing received nothing.
    if (core_.CallCount("pdDrwNew") == 0) {
      Err("gpx-import: the plug-in did not draw into the core library " + ShownName(corePath_) +
          ": it loaded another library under the name " + ShownName(core_.NameForPlugin()) + "\n");
      return Outcome::kCoreUnusable;
    }

    // What the plug-in drew of a file cut short is not the file's drawing.
    if (!whole) return NotReadWhole(input, cut);

    // The plug-in skips what the core could not make; a drawing with holes
    // is not saved as if it were the file.
    const std::string incomplete = Incomplete(": ");
    if (!incomplete.empty()) {
      Err("gpx-import: " + shown + incomplete + "\n");
      return Outcome::kFailed;
    }

    // A piped or compressed input reached the plug-in under the name of the
    // host's pipe; the drawing is named after the input itself.
    if (source.NameForPlugin() != input && !core_.RenameDrawing(drawing, DrawingNameFor(input))) {
      Err("gpx-import: " + shown + ": cannot name the drawing after the input: out of memory\n");
      return Outcome::kFailed;
    }

    // The survey reads the bytes the plug-in read; a file written since
    // gives a drawing the survey cannot vouch for, and nothing is saved.
    // The zones go into the drawing's files: the survey comes first.
    std::string unsure;
    if (!source.SurveyFile(unsure)) return NotReadWhole(input, unsure);
    const GpxSurvey& survey = source.survey();
    if (!survey.sawGpxElement()) return NotGpx(input, survey);
    const SaveSettings settings = SettingsFor(options_, survey.Zones());

    const Clock::time_point savingAt = Clock::now();
    std::vector<std::u16string> written;
    bool allSaved = true;
    for (const std::u16string& output : outputs) {
      const std::u16string target = output == kStandardOutput ? std::u16string() : output;
      if (core_.Save(drawing, target, settings)) {
        written.push_back(output);
      } else {
        Err("gpx-import: " + shown + ": cannot write " + ShownOutput(output) + ": " +
            core_.LastSaveError() + "\n");
        allSaved = false;
      }
    }
    const Clock::time_point savedAt = Clock::now();
    const DrawingFigures figures = core_.Figures(drawing);
    Report(options_,
           Summary(input, figures, survey, importedAt - start, savedAt - savingAt, written));
    NoteWhatIsNotDrawn(input, survey);
    if (survey.ranOutOfMemory()) {
      Err("gpx-import: " + shown +
          ": warning: the host ran out of memory surveying it: the zones and notes cover only "
          "what it surveyed before\n");
    }
    if (figures.unplaceable > 0) {
      // The writers leave out what they cannot place; the user hears of it.
      Err("gpx-import: " + shown + ": warning: " + Counted(figures.unplaceable, "position") +
          " of the drawing " + (figures.unplaceable == 1 ? "has" : "have") +
          " coordinates that are no finite numbers and " +
          (figures.unplaceable == 1 ? "is" : "are") + " left out of the files written\n");
    }
    if (!source.note().empty()) Err("gpx-import: " + shown + ": note: " + source.note() + "\n");
    return allSaved ? Outcome::kDone : Outcome::kFailed;
  }

  // The plug-in answers 0 for a file its reader refused and for one that
  // did not fit in memory alike: the survey's reading of the same bytes
  // tells which, and where the reader stopped.
  Outcome NotRead(const std::u16string& input, InputSource& source) const {
    std::string unread;
    if (!source.SurveyFile(unread)) return NotReadWhole(input, unread);
    const GpxSurvey& survey = source.survey();
    if (!survey.sawGpxElement()) return NotGpx(input, survey);
    if (survey.ranOutOfMemory()) {
      // The survey's own want of memory says nothing of the plug-in's.
      Err("gpx-import: " + ShownName(input) +
          ": the plug-in could not read it; the host ran out of memory surveying it, so why "
          "is not known" +
          Incomplete("; ") + "\n");
      return Outcome::kFailed;
    }
    // A file the survey reads whole the plug-in refused for want of memory.
    std::string why = GpxSurvey::kOutOfMemory;
    if (!survey.stopReason().empty()) {
      why = survey.stopLine() == 0
                ? survey.stopReason()
                : "line " + std::to_string(survey.stopLine()) + ", column " +
                      std::to_string(survey.stopColumn()) + ": " + survey.stopReason();
    }
    Err("gpx-import: " + ShownName(input) + ": the plug-in could not read it: " + why +
        Incomplete("; ") + "\n");
    return Outcome::kFailed;
  }

  // An empty file, or bytes without any gpx element (a picture, an archive,
  // a text named .gpx): not drawn, nothing written.
  static Outcome NotGpx(const std::u16string& input, const GpxSurvey& survey) {
    Err("gpx-import: " + ShownName(input) + ": not a GPX file: " +
        (survey.sawAnyByte() ? "it has no gpx element" : "it is empty") + "; nothing is written\n");
    return Outcome::kFailed;
  }

  // Both callers return through here before the loop that saves, which is what makes "nothing is
  // written" true.
  static Outcome NotReadWhole(const std::u16string& input, const std::string& reason) {
    Err("gpx-import: " + ShownName(input) + ": cannot read the file: " + reason +
        "; nothing is written\n");
    return Outcome::kFailed;
  }

  // What the drawing does not show, or shows other than a user would
  // think: none of these is a failure, each is worth a word.
  static void NoteWhatIsNotDrawn(const std::u16string& input, const GpxSurvey& survey) {
    const std::string start = "gpx-import: " + ShownName(input) + ": ";
    const std::vector<UtmZoneName> zones = survey.Zones();
    if (zones.size() > 1) {
      // South of the equator the northings start 10 000 km higher.
      const bool bothHemispheres =
          std::any_of(zones.begin(), zones.end(),
                      [&](const UtmZoneName& z) { return z.south != zones.front().south; });
      Err(start + "warning: its positions lie in " + std::to_string(zones.size()) + " UTM zones (" +
          ZoneList(zones) + ")" +
          "; each position is projected in its own zone, so positions of different zones are "
          "not comparable in one drawing, and a track that crosses a zone line jumps by "
          "hundreds of kilometres there" +
          (bothHemispheres ? ", one that crosses the equator by 10 000 km" : "") + "\n");
    }
    // A file of routes only: nothing at all to draw.
    if (survey.waypoints() == 0 && survey.segments() == 0 && survey.shortSegments() == 0 &&
        survey.positionsNotDrawn() == 0) {
      std::string note = start + "note: no waypoints or track segments found";
      if (survey.routes() > 0) note += "; its routes (rte) are not imported";
      Err(note + "\n");
    } else if (survey.routes() > 0) {
      Err(start + "note: its routes (rte) are not imported: " + Counted(survey.routes(), "route") +
          "\n");
    }
    if (survey.shortSegments() > 0) {
      const std::int64_t count = survey.shortSegments();
      Err(start + "note: " + Counted(count, "track segment") + " of fewer than two points " +
          (count == 1 ? "is" : "are") + " not drawn\n");
    }
    if (survey.positionsNotDrawn() > 0) {
      const std::int64_t count = survey.positionsNotDrawn();
      const std::uint64_t line = survey.firstNotDrawnLine();
      const std::string where =
          line == 0 ? std::string()
                    : std::string(count == 1 ? " (on line " : " (the first on line ") +
                          std::to_string(line) + ")";
      Err(start + "note: " + Counted(count, "position") + (count == 1 ? " is" : " are") +
          " not drawn for want of a valid latitude and longitude" + where + "\n");
    }
    if (survey.prefixedElements() > 0) {
      Err(start + "note: its GPX elements carry a namespace prefix (" + survey.firstPrefixedName() +
          "), so they are not read as GPX and nothing of them is drawn: " +
          Counted(survey.prefixedElements(), "element") + "\n");
    }
  }

  // If the core could not carry out every call of the import: `separator`
  // and what was lost. Else "".
  std::string Incomplete(const char* separator) const {
    // The empty result doubles as the sign of success, which ImportInto tests before it saves.
    // With 3 failures in 1200 calls and the separator ": ", the text ends in "3 of 1200 operations
    // failed: out of memory". It also says that nothing was written, so it may be used only before
    // the first save.
    const std::int32_t failed = core_.OutOfMemoryCount();
    if (failed <= 0) return {};
    return separator + std::string("the drawing is incomplete, nothing written: ") +
           std::to_string(failed) + " of " + std::to_string(core_.CallCount()) +
           " operations failed: out of memory";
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

  // Refused before anything is read, as a usage error: nothing was done.
  if (!options.about &&
      (FindOutputOverInput(options, error) || FindUnwritableOutput(options, error))) {
    Err("gpx-import: " + error + "\n");
    return kUsageError;
  }

  const std::u16string pluginPath =
      options.plugin.empty() ? DefaultLibraryPath(kDefaultPlugin) : options.plugin;
  const std::u16string corePath =
      options.core.empty() ? DefaultLibraryPath(kDefaultCore) : options.core;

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
    std::filesystem::create_directories(NativePath(options.directory), failure);
    if (failure) {
      Err("gpx-import: cannot create the folder " + ShownName(options.directory) + ": " +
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
      note += ShownName(standin::BaseName(options.inputs[i]));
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

// Turns a standard exception, such as a failed allocation, into a message and exit code 1. The
// streams are set up first because Run and the handler both write to them.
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
namespace {
// Ctrl+C and its kin end the whole run with the status the system gives a
// process they end (Wine's own handler exits with 0). A save in progress
// has its own handler, called first, which removes its temporary.
BOOL WINAPI EndOnConsoleEvent(DWORD) { ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }
}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE);
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  return host::RunGuarded(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  // Names are bytes here: carried whole, whatever they are.
  for (int i = 1; i < argc; ++i) args.push_back(platform::NameBytesToUtf16(argv[i]));
  return host::RunGuarded(args);
}
#endif
