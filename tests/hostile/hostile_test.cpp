// Hostile and broken files imported through PdPlug_Import with the stand-in
// core library: each must give its result (0 or 1, and for the files that
// are read, the entities), in time linear in its size, with no crash and no
// leak (the sanitizer tree runs this program with AddressSanitizer, UBSan and
// LeakSanitizer). Fixtures are generated into a temporary folder and removed.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/core_binding.h"
#include "gpx/gpx_walker.h"
#include "platform/dynlib.h"
#include "platform/text16.h"
#include "plugin/core_dll_name.h"
#include "plugin/pdplug.h"
#include "tests/hostile/hostile_cases.h"
#include "tests/hostile/hostile_check.h"
#include "tests/hostile/standin_core_name.h"
#include "xml/node_heap.h"

namespace {

namespace fs = std::filesystem;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDGPX_HOSTILE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PDGPX_HOSTILE_SANITIZED 1
#endif

#if defined(PDGPX_HOSTILE_SANITIZED)
constexpr double kSlowdown = 6.0;
#else
constexpr double kSlowdown = 1.0;
#endif

std::u16string U16(const std::string& text) { return platform::Utf8ToUtf16(text); }

// The stand-in core, held by the test as a host holds its core, so that the
// drawings outlive each import's load and free of the library.
class HostCore {
 public:
  HostCore() {
    name_ = U16(standin_core::NameWithinLimit(PDGPX_HOSTILE_CORE));
    module_ = platform::OpenLibrary(name_.c_str());
    if (module_ == nullptr) return;
    ready_ = readback_.Bind([this](const char* symbol) { return Symbol(symbol); });
    Fn<void (*)()>("pdsiReset")();
    Fn<void (*)(std::int32_t)>("pdsiSetRecording")(0);
  }
  ~HostCore() {
    if (module_ != nullptr) platform::CloseLibrary(module_);
  }
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  bool ready() const { return ready_; }
  const std::u16string& name() const { return name_; }
  const hostile::CoreReadback& readback() const { return readback_; }

  void* NewDrawing() const { return Fn<void* (*)()>("pdCreateDrawing")(); }
  void DeleteDrawing(void* drawing) const {
    Fn<std::int32_t (*)(void*)>("pdDeleteDrawing")(drawing);
  }
  std::int32_t Misuses() const { return Fn<std::int32_t (*)()>("pdsiMisuseCount")(); }

 private:
  void* Symbol(const char* symbol) const { return platform::LookupSymbol(module_, symbol); }
  template <typename F>
  F Fn(const char* symbol) const {
    return reinterpret_cast<F>(Symbol(symbol));
  }

  std::u16string name_;
  platform::ModuleHandle module_ = nullptr;
  hostile::CoreReadback readback_{};
  bool ready_ = false;
};

class HostileImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ =
        new fs::path(fs::temp_directory_path() / ("pdgpx-hostile-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    core_ = new HostCore();
  }
  static void TearDownTestSuite() {
    delete core_;
    core_ = nullptr;
    std::error_code ignored;
    fs::remove_all(*folder_, ignored);
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(core_->ready()) << "the stand-in core could not be loaded";
    PdPlug_SetCoreDLL(core_->name().c_str());
  }
  void TearDown() override {
    for (void* drawing : drawings_) core_->DeleteDrawing(drawing);
    std::error_code ignored;
    for (const fs::path& file : files_) fs::remove(file, ignored);
    plugin::ResetCoreDllName();
  }

  fs::path Generate(const std::string& name, const std::function<void(hostile::Sink&)>& generate) {
    const fs::path path = *folder_ / (name + ".gpx");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return path;
    bool written = false;
    {
      hostile::FileSink sink(file);
      generate(sink);
      written = sink.Flush();
    }
    written = std::fclose(file) == 0 && written;
    EXPECT_TRUE(written) << path;
    files_.push_back(path);
    return path;
  }

  fs::path WriteBytes(const std::string& name, const std::string& bytes) {
    return Generate(name, [&bytes](hostile::Sink& sink) { sink.Put(bytes); });
  }

  void* NewDrawing() {
    void* drawing = core_->NewDrawing();
    drawings_.push_back(drawing);
    return drawing;
  }

  struct Outcome {
    std::int32_t result;
    double seconds;
  };

  static Outcome Import(void* drawing, const char16_t* fileName) {
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = PdPlug_Import(0, drawing, fileName, 0, 0);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return Outcome{result, elapsed.count()};
  }

  // Imports `fileName` into a new drawing and checks it against `expected`,
  // and that nothing of the import is left behind in the plug-in.
  void ImportAndCheck(const std::u16string& fileName, const hostile::Expectation& expected,
                      double timeLimit) {
    void* drawing = NewDrawing();
    const std::int32_t misusesBefore = core_->Misuses();
    const int descriptorsBefore = hostile::OpenDescriptors();
    const Outcome outcome = Import(drawing, fileName.c_str());
    EXPECT_EQ(hostile::OpenDescriptors(), descriptorsBefore) << "the import left a file open";
    for (const std::string& problem :
         hostile::CheckImport(expected, outcome.result, core_->readback(), drawing, fileName)) {
      ADD_FAILURE() << problem;
    }
    EXPECT_LT(outcome.seconds, timeLimit) << "seconds (a linear import is far faster)";
    EXPECT_EQ(coreModule, nullptr) << "the plug-in kept its reference to the core library";
    EXPECT_EQ(gpxState.points, nullptr) << "a track point buffer outlived the import";
    EXPECT_EQ(xml::heap::PoolBytes(), 0u) << "the tree's pool kept chunks after the import";
    EXPECT_EQ(core_->Misuses(), misusesBefore) << "the walk called the core with a bad handle";
  }

  static fs::path* folder_;
  static HostCore* core_;

 private:
  std::vector<void*> drawings_;
  std::vector<fs::path> files_;
};

fs::path* HostileImport::folder_ = nullptr;
HostCore* HostileImport::core_ = nullptr;

// ---- the generated fixtures, one test each ----------------------------------------

class HostileFile : public HostileImport, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(HostileFile, GivesItsResultInLinearTime) {
  const hostile::Case& c = hostile::Cases()[GetParam()];
  const fs::path path = Generate(c.name, c.generate);
  const auto size = static_cast<std::uint64_t>(fs::file_size(path));
  ImportAndCheck(U16(path.string()), c.expect(), hostile::TimeLimitSeconds(size, kSlowdown));
}

std::string CaseName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name = hostile::Cases()[info.param].name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileFile,
                         ::testing::Range(std::size_t{0}, hostile::Cases().size()), CaseName);

// ---- a small valid file cut at every byte -------------------------------------------

TEST_F(HostileImport, EveryPrefixOfASmallFileGivesItsResult) {
  const std::string whole = hostile::SmallGpx();
  int read = 0;
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes: \"" +
                 whole.substr(length > 20 ? length - 20 : 0, length > 20 ? 20 : length) + "\"");
    const hostile::Expectation expected = hostile::PrefixExpectation(length);
    read += expected.result;
    const fs::path path = WriteBytes("prefix", whole.substr(0, length));
    ImportAndCheck(U16(path.string()), expected, hostile::TimeLimitSeconds(1000, kSlowdown));
    if (HasFailure()) break;  // one cut's story is enough
  }
  // Empty; after the declaration; across the line break (CR, CR LF); after
  // the comment; across its indented line break (4 cuts); after the
  // document; across its line break; after the empty tag and its line feed.
  EXPECT_EQ(read, 1 + 1 + 2 + 1 + 4 + 1 + 2 + 1 + 1);
}

// ---- names that name no readable file ----------------------------------------------

// Makes `path` unreadable for this process: mode 000, and when running as
// root (which reads a mode-000 file all the same), the capabilities that let
// root ignore file modes are dropped from the effective set until the
// returned guard goes. Permitted capabilities stay, so they come back.
class Unreadable {
 public:
  explicit Unreadable(const fs::path& path) {
    ok_ = chmod(path.c_str(), 0) == 0;
    if (geteuid() == 0) dropped_ = SetDacCapabilities(false);
  }
  ~Unreadable() {
    if (dropped_) SetDacCapabilities(true);
  }
  Unreadable(const Unreadable&) = delete;
  Unreadable& operator=(const Unreadable&) = delete;
  bool ok() const { return ok_; }

 private:
  static bool SetDacCapabilities(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    const std::uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on) {
      data[0].effective |= bits & data[0].permitted;
    } else {
      data[0].effective &= ~bits;
    }
    return syscall(SYS_capset, &header, data) == 0;
  }

  bool ok_ = false;
  bool dropped_ = false;
};

bool CanOpen(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

TEST_F(HostileImport, NamesThatNameNoReadableFileGiveZero) {
  const std::string folder = folder_->string();
  const std::string valid = hostile::SmallGpx();
  const fs::path deleted = WriteBytes("deleted", valid);
  fs::remove(deleted);
  const std::u16string loneSurrogate = U16(folder + "/x") + u'\xD800' + u".gpx";

  struct NameCase {
    const char* what;
    std::u16string name;
  };
  const NameCase cases[] = {
      {"the folder itself", U16(folder)},
      {"the folder with a trailing slash", U16(folder + "/")},
      {"the root folder", u"/"},
      {"an empty name", u""},
      {"a file deleted before the import", U16(deleted.string())},
      {"a file in a folder that does not exist", U16(folder + "/no/such/folder/x.gpx")},
      {"a file under a file (not a folder)", U16(WriteBytes("plain", valid).string() + "/x.gpx")},
      {"a last name of 300 characters", U16(folder + "/" + std::string(296, 'f') + ".gpx")},
      {"a name with a lone surrogate", loneSurrogate},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImportAndCheck(c.name, hostile::Refused(), hostile::TimeLimitSeconds(0, kSlowdown));
  }
}

TEST_F(HostileImport, ANullFileNameGivesZero) {
  void* drawing = NewDrawing();
  EXPECT_EQ(Import(drawing, nullptr).result, 0);
  EXPECT_EQ(coreModule, nullptr);
  EXPECT_EQ(core_->readback().pointCount(drawing), 0);
}

TEST_F(HostileImport, AnUnreadableFileGivesZero) {
  const fs::path path = WriteBytes("unreadable", hostile::SmallGpx());
  Unreadable unreadable(path);
  ASSERT_TRUE(unreadable.ok());
  if (CanOpen(path)) {
    GTEST_SKIP() << "this process reads a mode-000 file even without CAP_DAC_OVERRIDE";
  }
  ImportAndCheck(U16(path.string()), hostile::Refused(), hostile::TimeLimitSeconds(0, kSlowdown));
}

// Ten million nested elements, every one ended, and a waypoint at the
// deepest level, with the address space limited to what the process uses
// now and a margin more. Their tree took about 1.5 GB; an open element not
// acted on holds only its name, some 3 bytes here, so 512 MB more is
// ample and the file is read whole. With 24 MB more, the open names (about
// 30 MB) cannot be held: the read fails for want of memory (0), everything
// is given back, and the next import works. Not under the sanitizers,
// whose shadow memory needs the whole address space.
TEST_F(HostileImport, OpenElementsHoldTheirNamesAndNoMore) {
#if defined(PDGPX_HOSTILE_SANITIZED)
  GTEST_SKIP() << "the sanitizers need an unlimited address space";
#else
  const fs::path path = Generate("too-deep", [](hostile::Sink& sink) {
    hostile::NestedClosedOf(sink, 10 * hostile::kMillion);
  });
  struct Row {
    const char* what;
    rlim_t marginMb;
    bool read;
  };
  const Row rows[] = {
      {"512 MB more than the process uses: read whole", 512, true},
      {"24 MB more: too little for the open names, refused", 24, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
    const double usedKb = hostile::StatusKb("VmSize");
    ASSERT_GT(usedKb, 0);
    rlimit limited = previous;
    limited.rlim_cur = static_cast<rlim_t>(usedKb * 1024) + (row.marginMb << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    void* drawing = NewDrawing();
    const Outcome outcome = Import(drawing, U16(path.string()).c_str());
    ASSERT_EQ(setrlimit(RLIMIT_AS, &previous), 0);
    EXPECT_EQ(outcome.result, row.read ? 1 : 0);
    EXPECT_EQ(core_->readback().pointCount(drawing), row.read ? 1 : 0);
    EXPECT_EQ(xml::heap::PoolBytes(), 0u);
    EXPECT_EQ(coreModule, nullptr);
    // The process is healthy: the same kind of file, small, is read.
    const fs::path small =
        Generate("deep", [](hostile::Sink& sink) { hostile::NestedClosedOf(sink, 1000); });
    ImportAndCheck(U16(small.string()), hostile::DeepWaypoint(),
                   hostile::TimeLimitSeconds(7000, kSlowdown));
  }
#endif
}

// A path of exactly 300 characters through nested folders (each name well
// under the system's limit of 255) names a real file: it is read, and the
// whole name reaches the drawing unchanged.
TEST_F(HostileImport, APathOf300CharactersIsRead) {
  std::string path = folder_->string();
  const std::string leaf = "/f.gpx";
  ASSERT_LT(path.size() + leaf.size() + 2, 300u);
  std::size_t remaining = 300 - path.size() - leaf.size();
  while (remaining > 0) {
    std::size_t segment = std::min<std::size_t>(remaining, 101);  // "/" and a name
    if (remaining - segment == 1) --segment;  // never leave a lone "/" for the last folder
    path += "/" + std::string(segment - 1, 'd');
    remaining -= segment;
  }
  path += leaf;
  ASSERT_EQ(path.size(), 300u) << path;
  fs::create_directories(fs::path(path).parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string bytes = hostile::SmallGpx();
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  const std::u16string name = U16(path);
  ASSERT_EQ(name.size(), 300u);
  ImportAndCheck(name, hostile::PrefixExpectation(bytes.size()),
                 hostile::TimeLimitSeconds(bytes.size(), kSlowdown));
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace
