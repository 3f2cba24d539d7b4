// The save's temporary file: created exclusively (nothing that stands under
// its name is opened, followed or changed), under a random name, with the
// permissions of a new file, and removed when a signal ends the process.

#include "standin/export/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TemporaryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("standin_temporary_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path At(const std::string& name) const { return dir_ / name; }
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// A planted name must never lead the save to open, follow or change what
// it names: a file of someone else's, a link to one (the way a neighbour
// in a shared folder would make us overwrite a file of theirs), a link to
// where a file would be made, a folder, a link to a folder.
TEST_F(TemporaryFiles, NothingThatStandsUnderTheNameIsOpenedFollowedOrChanged) {
  enum class Victim { kFileIntact, kFolderEmpty, kNeverMade };
  struct Case {
    const char* what;
    void (*plant)(const fs::path& name, const fs::path& victim);
    Victim victim;  // what must hold of the victim afterwards
  };
  const Case cases[] = {
      {"a file", [](const fs::path& name, const fs::path&) { Write(name, "precious"); },
       Victim::kNeverMade},
      {"a link to a file",
       [](const fs::path& name, const fs::path& victim) {
         Write(victim, "precious");
         fs::create_symlink(victim, name);
       },
       Victim::kFileIntact},
      {"a link to nowhere",
       [](const fs::path& name, const fs::path& victim) { fs::create_symlink(victim, name); },
       Victim::kNeverMade},
      {"a folder", [](const fs::path& name, const fs::path&) { fs::create_directory(name); },
       Victim::kNeverMade},
      {"a link to a folder",
       [](const fs::path& name, const fs::path& victim) {
         fs::create_directory(victim);
         fs::create_symlink(victim, name);
       },
       Victim::kFolderEmpty},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path name = At("planted" + std::to_string(index));
    const fs::path victim = At("victim" + std::to_string(index));
    ++index;
    c.plant(name, victim);
    const auto before = fs::symlink_status(name).type();
    const std::string nameText = fs::is_regular_file(fs::symlink_status(name)) ? Read(name) : "";

    int error = 0;
    std::FILE* file = standin::CreateExclusive(name.u16string(), error);
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) std::fclose(file);
    EXPECT_EQ(error, EEXIST);

    EXPECT_EQ(fs::symlink_status(name).type(), before);
    if (fs::is_regular_file(fs::symlink_status(name))) {
      EXPECT_EQ(Read(name), nameText);
    }
    switch (c.victim) {
      case Victim::kFileIntact:
        EXPECT_EQ(Read(victim), "precious");
        break;
      case Victim::kFolderEmpty:
        EXPECT_TRUE(fs::is_empty(victim));
        break;
      case Victim::kNeverMade:
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "a link was followed";
        break;
    }
  }
}

// The output has the permissions of any new file: 0666 less the umask.
TEST_F(TemporaryFiles, ANewFileHasThePermissionsOfAnyNewFile) {
  const mode_t masks[] = {022, 077, 002, 0};
  for (const mode_t mask : masks) {
    SCOPED_TRACE(mask);
    const mode_t previous = umask(mask);
    standin::Temporary temporary;
    int error = 0;
    const bool made = standin::CreateTemporary(At("out.dxf").u16string(), temporary, error);
    umask(previous);
    ASSERT_TRUE(made) << error;
    struct stat status {};
    ASSERT_EQ(fstat(fileno(temporary.file), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    std::fclose(temporary.file);
    temporary.file = nullptr;
    standin::RemoveTemporary(temporary);
    EXPECT_TRUE(Names().empty());
  }
}

TEST_F(TemporaryFiles, NamesAreTheTargetsWithARandomPartAndNeverRepeat) {
  const std::u16string target = At("out.dxf").u16string();
  const std::u16string prefix = target + u".tmp-";
  std::vector<standin::Temporary> made(20);
  for (standin::Temporary& temporary : made) {
    int error = 0;
    ASSERT_TRUE(standin::CreateTemporary(target, temporary, error)) << error;
    ASSERT_EQ(temporary.path.substr(0, prefix.size()), prefix);
    const std::u16string random = temporary.path.substr(prefix.size());
    EXPECT_EQ(random.size(), standin::kTemporaryRandomLength);
    for (const char16_t c : random)
      EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'2' && c <= u'7')) << static_cast<int>(c);
  }
  // All different, and all there until removed.
  EXPECT_EQ(Names().size(), made.size());
  for (standin::Temporary& temporary : made) {
    std::fclose(temporary.file);
    temporary.file = nullptr;
    standin::RemoveTemporary(temporary);
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(TemporaryFiles, MovingReplacesTheTargetAndALinkThereIsReplacedNotFollowed) {
  Write(At("victim.txt"), "precious");
  fs::create_symlink(At("victim.txt"), At("out.dxf"));
  standin::Temporary temporary;
  int error = 0;
  ASSERT_TRUE(standin::CreateTemporary(At("out.dxf").u16string(), temporary, error));
  std::fputs("drawing", temporary.file);
  std::fclose(temporary.file);
  temporary.file = nullptr;
  ASSERT_TRUE(standin::MoveTemporary(temporary, At("out.dxf").u16string(), error)) << error;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(At("out.dxf"))));
  EXPECT_EQ(Read(At("out.dxf")), "drawing");
  EXPECT_EQ(Read(At("victim.txt")), "precious");
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(TemporaryFiles, AMissingFolderIsReported) {
  standin::Temporary temporary;
  int error = 0;
  EXPECT_FALSE(standin::CreateTemporary(At("nowhere/out.dxf").u16string(), temporary, error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(temporary.file, nullptr);
}

// What the process does with a signal, as a comparable value.
void (*Disposition(int signalNumber))(int) {
  struct sigaction action {};
  sigaction(signalNumber, nullptr, &action);
  return action.sa_handler;
}

// The save changes what the process does with signals only while a
// temporary exists, and puts back what it found: a signal the process
// ignored (a job started with nohup) stays ignored.
TEST_F(TemporaryFiles, SignalHandlingIsChangedOnlyWhileATemporaryExists) {
  struct Case {
    int signalNumber;
    void (*before)(int);
    bool removalDuring;  // else the disposition stays as it was
  };
  const Case cases[] = {
      {SIGTERM, SIG_DFL, true}, {SIGINT, SIG_DFL, true},  {SIGHUP, SIG_DFL, true},
      {SIGINT, SIG_IGN, false}, {SIGHUP, SIG_IGN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signalNumber);
    std::signal(c.signalNumber, c.before);
    std::signal(SIGXFSZ, SIG_DFL);
    standin::Temporary temporary;
    int error = 0;
    ASSERT_TRUE(standin::CreateTemporary(At("out.dxf").u16string(), temporary, error));
    if (c.removalDuring) {
      EXPECT_NE(Disposition(c.signalNumber), c.before);
      EXPECT_NE(Disposition(c.signalNumber), SIG_IGN);
    } else {
      EXPECT_EQ(Disposition(c.signalNumber), c.before);
    }
    EXPECT_EQ(Disposition(SIGXFSZ), SIG_IGN);
    std::fclose(temporary.file);
    temporary.file = nullptr;
    standin::RemoveTemporary(temporary);
    EXPECT_EQ(Disposition(c.signalNumber), c.before);
    EXPECT_EQ(Disposition(SIGXFSZ), SIG_DFL);
    std::signal(c.signalNumber, SIG_DFL);
  }
}

// The signal removes the temporary and then still ends the process as the
// signal would have (so that its parent sees how it ended), or reaches the
// handler the process had installed itself.
TEST_F(TemporaryFiles, ASignalRemovesTheTemporaryAndEndsTheProcessAsBefore) {
  struct Case {
    int signalNumber;
    bool ownHandler;  // the process had one, which exits with 42
  };
  const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signalNumber);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(c.signalNumber, c.ownHandler ? +[](int) { _exit(42); } : SIG_DFL);
      standin::Temporary temporary;
      int error = 0;
      if (!standin::CreateTemporary(At("out.dxf").u16string(), temporary, error)) _exit(3);
      std::fputs("half a drawing", temporary.file);
      std::fflush(temporary.file);
      raise(c.signalNumber);
      _exit(4);  // the signal did not end the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.ownHandler) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 42);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), c.signalNumber);
    }
    EXPECT_TRUE(Names().empty()) << Names().front();
  }
}

}  // namespace

// A target whose name is near the file system's limit still gets a
// temporary beside it: its name is cut so that the temporary's stays
// within 255 bytes. Guards the suffix that made names of 235 to 255 bytes
// fail with "file name too long".
TEST_F(TemporaryFiles, ATargetNameNearTheLimitGetsATemporaryWithinIt) {
  const std::string e = "\xc3\xa9";  // two bytes
  const struct {
    std::string name;
  } cases[] = {{"a.dxf"},
               {std::string(230, 'n') + ".dxf"},
               {std::string(231, 'n') + ".dxf"},
               {std::string(246, 'n') + ".dxf"},
               {std::string(251, 'n') + ".dxf"},
               {[&] {
                 std::string name;
                 for (int i = 0; i < 125; ++i) name += e;
                 return name + ".dxf";
               }()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    const fs::path target = At(c.name);
    standin::Temporary temporary;
    int error = 0;
    ASSERT_TRUE(standin::CreateTemporary(target.u16string(), temporary, error)) << error;
    const std::string made = fs::path(temporary.path).filename().string();
    EXPECT_LE(made.size(), standin::kFileNameLimit);
    // The target's name, or its start cut between characters, then the suffix.
    const std::size_t kept = made.size() - 5 - standin::kTemporaryRandomLength;
    EXPECT_EQ(made.substr(0, kept), c.name.substr(0, kept));
    EXPECT_EQ(made.substr(kept, 5), ".tmp-");
    if (kept < c.name.size()) {
      // Cut between characters, and no shorter than it must be.
      EXPECT_NE(static_cast<unsigned char>(c.name[kept]) & 0xC0, 0x80);
      const std::size_t next = (static_cast<unsigned char>(c.name[kept]) & 0x80) != 0 ? 2 : 1;
      EXPECT_GT(made.size() + next, standin::kFileNameLimit);
    }
    std::fputs("drawing", temporary.file);
    std::fclose(temporary.file);
    temporary.file = nullptr;
    ASSERT_TRUE(standin::MoveTemporary(temporary, target.u16string(), error)) << error;
    EXPECT_EQ(Read(target), "drawing");
    fs::remove(target);
  }
}
