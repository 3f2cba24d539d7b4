// The stand-in core's save against writing the same bytes: a GPX file is
// imported once with the plug-in into a drawing of the core library; then,
// round after round, the drawing is saved (pdDrwSave: format, write, flush
// to the disk, rename) and the bytes of that file are written to a file
// beside it the plainest way (write in blocks of 1 MiB, fsync, close,
// rename), from memory, and copied as `dd bs=1M conv=fsync` copies them
// (read the saved file in blocks of 1 MiB, write, fsync), the three in turn,
// in an order that changes from round to round, so that a drift of the
// machine's speed falls on all. Each round gives ratios; the median of the
// ratios is the figure, and the processor time of each step (user and
// system) shows how much of it is waiting for the disk. Pin it with taskset
// to time it on one processor.
//
// Usage: save_bench [--core LIB] [--plugin LIB] [--rounds N] [--saves-only]
//                   <in.gpx> <out.dxf|out.svg>
// (the libraries default to libPandrel.so and libpdgpx.so beside this
// program; --saves-only saves N times and writes nothing else, for a
// profiler)

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text16.h"

namespace {

using Clock = std::chrono::steady_clock;

using CreateDrawing = void* (*)();
using SaveDrawing = std::int32_t (*)(void*, const char16_t*);
using SetCore = void (*)(const char16_t*);
using Import = std::int32_t (*)(std::int32_t, void*, const char16_t*, std::uintptr_t,
                                std::uintptr_t);

void* Symbol(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "%s: %s\n", name, dlerror());
    std::exit(2);
  }
  return symbol;
}

void* Open(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(2);
  }
  return library;
}

std::string Beside(const char* program, const char* name) {
  std::string path = program;
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time this process has used so far: user and system.
struct ProcessorTime {
  double user, system;
};
ProcessorTime UsedSoFar() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// The plain way to put `bytes` into `path`: what dd with conv=fsync does,
// and the rename the save does too.
bool WritePlainly(const std::string& path, const std::vector<char>& bytes) {
  const std::string temporary = path + ".tmp";
  const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return false;
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  bool ok = true;
  for (std::size_t at = 0; ok && at < bytes.size();) {
    const ssize_t wrote = write(file, bytes.data() + at, std::min(kBlock, bytes.size() - at));
    ok = wrote > 0;
    if (ok) at += static_cast<std::size_t>(wrote);
  }
  ok = fsync(file) == 0 && ok;
  ok = close(file) == 0 && ok;
  return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::vector<char> FileBytes(const std::string& path) {
  std::vector<char> bytes;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return bytes;
  char block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) != 0;)
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(in);
  return bytes;
}

// What dd if=from of=to bs=1M conv=fsync does, and the rename.
bool CopyLikeDd(const std::string& from, const std::string& to) {
  const std::string temporary = to + ".tmp";
  const int in = open(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  static std::vector<char> block(std::size_t{1} << 20);
  bool ok = true;
  for (;;) {
    const ssize_t got = read(in, block.data(), block.size());
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t at = 0; ok && at < got;) {
      const ssize_t wrote = write(out, block.data() + at, static_cast<std::size_t>(got - at));
      ok = wrote > 0;
      if (ok) at += wrote;
    }
    if (!ok) break;
  }
  ok = fsync(out) == 0 && ok;
  ok = close(out) == 0 && ok;
  close(in);
  return ok && std::rename(temporary.c_str(), to.c_str()) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string corePath = Beside(argv[0], "libPandrel.so");
  std::string pluginPath = Beside(argv[0], "libpdgpx.so");
  int rounds = 7;
  bool savesOnly = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--core" && i + 1 < argc) {
      corePath = argv[++i];
    } else if (arg == "--plugin" && i + 1 < argc) {
      pluginPath = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--saves-only") {
      savesOnly = true;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr,
                 "usage: save_bench [--core LIB] [--plugin LIB] [--rounds N] [--saves-only] "
                 "<in.gpx> <out.dxf|out.svg>\n");
    return 2;
  }
  void* core = Open(corePath);
  void* plugin = Open(pluginPath);
  const auto createDrawing = reinterpret_cast<CreateDrawing>(Symbol(core, "pdCreateDrawing"));
  const auto save = reinterpret_cast<SaveDrawing>(Symbol(core, "pdDrwSave"));
  const auto setCore = reinterpret_cast<SetCore>(Symbol(plugin, "PdPlug_SetCoreDLL"));
  const auto import = reinterpret_cast<Import>(Symbol(plugin, "PdPlug_Import"));
  // The plug-in finds the library already loaded by its file name.
  setCore(u"libPandrel.so");

  void* drawing = createDrawing();
  const Clock::time_point start = Clock::now();
  if (import(0, drawing, platform::Utf8ToUtf16(files[0]).c_str(), 0, 0) != 1) {
    std::fprintf(stderr, "%s: not imported\n", files[0].c_str());
    return 1;
  }
  const double importing = Seconds(Clock::now() - start);
  const std::u16string out = platform::Utf8ToUtf16(files[1]);
  const std::string copy = files[1] + ".plain";

  if (savesOnly) {
    for (int round = 0; round < rounds; ++round) {
      const Clock::time_point at = Clock::now();
      if (save(drawing, out.c_str()) != 1) return 1;
      std::printf("save %.1f ms\n", Seconds(Clock::now() - at) * 1000);
    }
    return 0;
  }

  // The saved file first, so that the others have its bytes.
  if (save(drawing, out.c_str()) != 1) {
    std::fprintf(stderr, "%s: not saved\n", files[1].c_str());
    return 1;
  }
  const std::vector<char> bytes = FileBytes(files[1]);
  std::vector<double> saves, writes, copies, overWrite, overCopy;
  std::vector<double> user[3], system[3];  // processor time of each step
  for (int round = 0; round < rounds; ++round) {
    double seconds[3] = {0, 0, 0};
    for (int turn = 0; turn < 3; ++turn) {
      const int which = (turn + round) % 3;  // save, write, copy in a turning order
      const ProcessorTime used = UsedSoFar();
      const Clock::time_point at = Clock::now();
      bool ok = false;
      if (which == 0) {
        ok = save(drawing, out.c_str()) == 1;
      } else if (which == 1) {
        ok = WritePlainly(copy, bytes);
      } else {
        ok = CopyLikeDd(files[1], copy);
      }
      seconds[which] = Seconds(Clock::now() - at);
      const ProcessorTime now = UsedSoFar();
      user[which].push_back(now.user - used.user);
      system[which].push_back(now.system - used.system);
      if (!ok) {
        std::fprintf(stderr, "round %d: step %d failed\n", round, which);
        return 1;
      }
    }
    saves.push_back(seconds[0]);
    writes.push_back(seconds[1]);
    copies.push_back(seconds[2]);
    overWrite.push_back(seconds[0] / seconds[1]);
    overCopy.push_back(seconds[0] / seconds[2]);
  }
  std::remove(copy.c_str());
  const double megabytes = static_cast<double>(bytes.size()) / (1 << 20);
  std::printf("import %.1f ms; %zu rounds, %.1f MiB written each time\n", importing * 1000,
              saves.size(), megabytes);
  const auto times = [&](const char* what, const std::vector<double>& s) {
    std::printf("%-26s median %.1f ms (%.2f ms/MiB), min %.1f, max %.1f\n", what, Median(s) * 1000,
                Median(s) * 1000 / megabytes, *std::min_element(s.begin(), s.end()) * 1000,
                *std::max_element(s.begin(), s.end()) * 1000);
  };
  const auto ratios = [](const char* what, const std::vector<double>& r) {
    std::printf("%-26s median %.2f, min %.2f, max %.2f\n", what, Median(r),
                *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
  };
  times("save", saves);
  times("write from memory", writes);
  times("copy as dd does", copies);
  const char* const steps[3] = {"save", "write from memory", "copy as dd does"};
  for (int i = 0; i < 3; ++i) {
    std::printf("%-26s processor time median %.1f ms user, %.1f ms system\n", steps[i],
                Median(user[i]) * 1000, Median(system[i]) * 1000);
  }
  ratios("save / write from memory:", overWrite);
  ratios("save / copy as dd does:", overCopy);
  return 0;
}
