#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s, the runtime's cryptographic random numbers
#endif
#include "standin/host/input_source.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text16.h"
#include "platform/text_file.h"
#include "standin/host/files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#endif

namespace host {

namespace {

constexpr std::size_t kBlock = 1 << 16;
constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};

// Unpacks gzip data as it arrives, member after member.
class Gunzip {
 public:
  Gunzip() = default;
  ~Gunzip() {
    if (ready_) inflateEnd(&stream_);
  }
  Gunzip(const Gunzip&) = delete;
  Gunzip& operator=(const Gunzip&) = delete;

  bool Start(std::string& error) {
    ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;  // gzip wrapping only
    if (!ready_) error = "out of memory for unpacking it";
    return ready_;
  }

  // Unpacks from [in, in + size) into [out, out + room): the bytes
  // produced, with `consumed` set to the input taken; false with `error`
  // set when the data is damaged.
  bool Inflate(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t room,
               std::size_t& consumed, std::size_t& produced, std::string& error) {
    stream_.next_in = const_cast<unsigned char*>(in);  // zlib's interface is not const
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(room);
    while (stream_.avail_in > 0 && stream_.avail_out > 0 && !ignoringRest_) {
      if (memberEnded_) {
        // Another member follows, or bytes that are no gzip data (padding,
        // say), which gzip too leaves aside, and notes.
        if (stream_.next_in[0] != kGzipMagic[0]) {
          ignoringRest_ = true;
          break;
        }
        inflateReset(&stream_);
        memberEnded_ = false;
      }
      const uInt before = stream_.avail_out;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        memberEnded_ = true;
      } else if (result != Z_OK && !(result == Z_BUF_ERROR && stream_.avail_out == before)) {
        error = result == Z_MEM_ERROR
                    ? std::string("out of memory for unpacking it")
                    : "the compressed data is damaged (" +
                          std::string(stream_.msg != nullptr ? stream_.msg : "zlib") + ")";
        return false;
      }
    }
    if (ignoringRest_) {
      // The rest is passed over; gzip names zero padding apart.
      NoteRest(stream_.next_in, stream_.avail_in);
      stream_.avail_in = 0;
    }
    consumed = size - stream_.avail_in;
    produced = room - stream_.avail_out;
    return true;
  }

  // Whether the data so far ends at the end of a member.
  bool Complete() const { return memberEnded_ || ignoringRest_; }
  // Whether bytes that are no gzip data followed the last member, and
  // whether any of them was not zero.
  bool TrailingGarbage() const { return ignoringRest_; }
  bool TrailingNonZero() const { return nonZeroRest_; }
  void NoteRest(const unsigned char* rest, std::size_t size) {
    for (std::size_t k = 0; k != size && !nonZeroRest_; ++k) nonZeroRest_ = rest[k] != 0;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
  bool memberEnded_ = false;
  bool ignoringRest_ = false;
  bool nonZeroRest_ = false;
};

}  // namespace

// The feeder: a thread that reads the source, unpacks it if it is gzip
// data and writes it into the pipe the plug-in reads, driven by the
// survey's reading of the same bytes: each piece the survey asks for is
// written into the pipe first. Its source and the pipe are its own;
// `error` and `note` are written by the thread and read once it has ended.
struct Feeder {
  GpxSurvey* survey = nullptr;
  std::string error;
  std::string note;  // what is worth a word though nothing failed
  std::atomic<bool> stop{false};

#if defined(_WIN32)
  HANDLE source = INVALID_HANDLE_VALUE;
  bool ownsSource = false;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  bool connected = false;
  HANDLE thread = nullptr;
  std::u16string pipeName;
#else
  int source = -1;
  bool ownsSource = false;
  int pipeRead = -1, pipeWrite = -1;  // the plug-in opens pipeRead by name
  int wakeRead = -1, wakeWrite = -1;  // a byte here ends a wait for the source
  std::thread thread;
#endif

  ~Feeder();

  // Reads some bytes of the source: their count, 0 at its end, -1 on an
  // error (with `error` set) or when asked to stop.
  long ReadSome(unsigned char* into, std::size_t size);
  // Windows: waits until the plug-in has opened the pipe, which exists only
  // until the feeder closes it, so that an empty input too reaches it as
  // an empty file; false when asked to stop. Elsewhere the pipe lasts
  // until Finish: nothing to wait for.
  bool AwaitReader();
  // False when the plug-in no longer reads.
  bool WriteAll(const unsigned char* data, std::size_t size);
  void ClosePipe();
  void Run();

  // The next unpacked bytes, already written into the pipe: their count,
  // 0 at the end, on an error or once the plug-in stopped reading.
  std::size_t Pull(unsigned char* into, std::size_t room);
  static std::size_t PullInto(void* feeder, unsigned char* into, std::size_t room) noexcept {
    return static_cast<Feeder*>(feeder)->Pull(into, room);
  }

 private:
  bool Begin();
  std::size_t Unpack(unsigned char* into, std::size_t room);
  std::size_t Deliver(const unsigned char* data, std::size_t size);

  bool begun_ = false;
  bool ended_ = false;  // the end of the data, an error, or the plug-in gone
  bool compressed_ = false;
  bool sourceEnded_ = false;
  Gunzip gunzip_;
  std::vector<unsigned char> raw_;  // bytes of the source not unpacked yet
  std::size_t rawPos_ = 0, rawHave_ = 0;
};

void Feeder::Run() {
  // Read once: the lines are counted on the way.
  survey->CountLines();
  survey->Read(&Feeder::PullInto, this);
  // Whatever the survey's reader did not ask for (after a refusal or a
  // Ctrl-Z) still goes to the plug-in, and a damaged end is still found.
  unsigned char rest[kBlock];
  while (Pull(rest, sizeof rest) != 0) {
  }
  if (gunzip_.TrailingGarbage()) {
    note = gunzip_.TrailingNonZero() ? "trailing garbage after the compressed data ignored"
                                     : "trailing zero bytes after the compressed data ignored";
  }
  AwaitReader();
  ClosePipe();
}

// The first two bytes say whether the data is compressed.
bool Feeder::Begin() {
  begun_ = true;
  raw_.resize(kBlock);
  while (rawHave_ < 2) {
    const long got = ReadSome(raw_.data() + rawHave_, raw_.size() - rawHave_);
    if (got < 0) return false;
    if (got == 0) {
      sourceEnded_ = true;
      break;
    }
    rawHave_ += static_cast<std::size_t>(got);
  }
  compressed_ = rawHave_ >= 2 && std::memcmp(raw_.data(), kGzipMagic, 2) == 0;
  return !compressed_ || gunzip_.Start(error);
}

std::size_t Feeder::Pull(unsigned char* into, std::size_t room) {
  if (ended_) return 0;
  if (!begun_ && !Begin()) {
    ended_ = true;
    return 0;
  }
  if (compressed_) return Unpack(into, room);
  if (rawPos_ != rawHave_) {
    const std::size_t size = std::min(room, rawHave_ - rawPos_);
    std::memcpy(into, raw_.data() + rawPos_, size);
    rawPos_ += size;
    return Deliver(into, size);
  }
  const long got = sourceEnded_ ? 0 : ReadSome(into, room);
  if (got <= 0) {
    ended_ = true;
    return 0;
  }
  return Deliver(into, static_cast<std::size_t>(got));
}

std::size_t Feeder::Unpack(unsigned char* into, std::size_t room) {
  for (;;) {
    if (rawPos_ == rawHave_ && !sourceEnded_) {
      const long got = ReadSome(raw_.data(), raw_.size());
      if (got < 0) {
        ended_ = true;
        return 0;
      }
      sourceEnded_ = got == 0;
      rawPos_ = 0;
      rawHave_ = static_cast<std::size_t>(got);
    }
    if (rawPos_ == rawHave_) {
      if (!gunzip_.Complete()) error = "the compressed data ends early";
      ended_ = true;
      return 0;
    }
    std::size_t consumed = 0, produced = 0;
    if (!gunzip_.Inflate(raw_.data() + rawPos_, rawHave_ - rawPos_, into, room, consumed, produced,
                         error)) {
      ended_ = true;
      return 0;
    }
    rawPos_ += consumed;
    if (produced != 0) return Deliver(into, produced);
    if (gunzip_.TrailingGarbage()) {
      rawPos_ = rawHave_;
      if (!sourceEnded_) {
        // The rest of the source is read and passed over, as gzip does.
        for (long got; (got = ReadSome(raw_.data(), raw_.size())) > 0;) {
          gunzip_.NoteRest(raw_.data(), static_cast<std::size_t>(got));
        }
        sourceEnded_ = true;
      }
    }
  }
}

std::size_t Feeder::Deliver(const unsigned char* data, std::size_t size) {
  if (WriteAll(data, size)) return size;
  ended_ = true;  // the plug-in stopped reading: nothing more is needed
  return 0;
}

#if defined(_WIN32)

namespace {

std::string WindowsError(DWORD code) { return "error " + std::to_string(code); }

DWORD WINAPI FeederMain(void* feeder) {
  static_cast<Feeder*>(feeder)->Run();
  return 0;
}

// A pipe name nobody can guess, so that nobody else can take its place.
std::u16string UnpredictablePipeName() {
  std::u16string name =
      u"\\\\.\\pipe\\gpx-import-" + platform::Utf8ToUtf16(std::to_string(GetCurrentProcessId()));
  for (int i = 0; i < 4; ++i) {
    unsigned int random = 0;
    if (rand_s(&random) != 0) random = GetTickCount() ^ static_cast<unsigned int>(i * 2654435761u);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", random);
    name += u'-';
    name += platform::Utf8ToUtf16(hex);
  }
  return name;
}

}  // namespace

Feeder::~Feeder() {
  if (thread != nullptr) CloseHandle(thread);
  if (ownsSource && source != INVALID_HANDLE_VALUE) CloseHandle(source);
  ClosePipe();
}

long Feeder::ReadSome(unsigned char* into, std::size_t size) {
  if (stop) return -1;
  DWORD got = 0;
  if (ReadFile(source, into, static_cast<DWORD>(size), &got, nullptr))
    return static_cast<long>(got);
  const DWORD code = GetLastError();
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer has ended
  if (code != ERROR_OPERATION_ABORTED) error = "cannot be read (" + WindowsError(code) + ")";
  return -1;
}

bool Feeder::AwaitReader() {
  if (!connected) {
    connected = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
  }
  return connected && !stop;
}

bool Feeder::WriteAll(const unsigned char* data, std::size_t size) {
  if (!AwaitReader()) return false;
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(pipe, data, static_cast<DWORD>(size), &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Closing the pipe's end leaves what is in it to be read; the reader then
// meets the end of the file.
void Feeder::ClosePipe() {
  if (pipe == INVALID_HANDLE_VALUE) return;
  CloseHandle(pipe);
  pipe = INVALID_HANDLE_VALUE;
}

namespace {

bool OpenSource(const std::u16string& input, Feeder& feeder, std::string& reason) {
  if (input == u"-") {
    feeder.source = GetStdHandle(STD_INPUT_HANDLE);
    if (feeder.source == nullptr || feeder.source == INVALID_HANDLE_VALUE) {
      reason = "there is no standard input";
      return false;
    }
    return true;
  }
  feeder.source =
      CreateFileW(reinterpret_cast<const wchar_t*>(input.c_str()), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (feeder.source == INVALID_HANDLE_VALUE) {
    reason = "cannot be opened (" + WindowsError(GetLastError()) + ")";
    return false;
  }
  feeder.ownsSource = true;
  return true;
}

bool StartFeeder(Feeder& feeder, std::u16string& nameForPlugin, std::string& reason) {
  feeder.pipeName = UnpredictablePipeName();
  feeder.pipe = CreateNamedPipeW(reinterpret_cast<const wchar_t*>(feeder.pipeName.c_str()),
                                 PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kBlock,
                                 kBlock, 0, nullptr);
  if (feeder.pipe == INVALID_HANDLE_VALUE) {
    reason = "no pipe for the plug-in (" + WindowsError(GetLastError()) + ")";
    return false;
  }
  feeder.thread = CreateThread(nullptr, 0, FeederMain, &feeder, 0, nullptr);
  if (feeder.thread == nullptr) {
    reason = "no thread to read it (" + WindowsError(GetLastError()) + ")";
    return false;
  }
  nameForPlugin = feeder.pipeName;
  return true;
}

// Ends the feeder: a read of the source is cancelled, and a feeder still
// waiting for the plug-in to open the pipe is met by a reader that goes
// away at once.
void StopFeeder(Feeder& feeder) {
  feeder.stop = true;
  while (WaitForSingleObject(feeder.thread, 50) == WAIT_TIMEOUT) {
    CancelSynchronousIo(feeder.thread);
    HANDLE visitor = CreateFileW(reinterpret_cast<const wchar_t*>(feeder.pipeName.c_str()),
                                 GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (visitor != INVALID_HANDLE_VALUE) CloseHandle(visitor);
  }
}

}  // namespace

#else  // not _WIN32

namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void FeederMain(Feeder* feeder) {
  // A write into a pipe the plug-in has closed then fails with EPIPE
  // instead of ending the process; the signal stays with this thread and
  // goes with it.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  feeder->Run();
}

}  // namespace

Feeder::~Feeder() {
  if (ownsSource) CloseIfOpen(source);
  CloseIfOpen(pipeRead);
  ClosePipe();
  CloseIfOpen(wakeRead);
  CloseIfOpen(wakeWrite);
}

long Feeder::ReadSome(unsigned char* into, std::size_t size) {
  pollfd waits[2] = {{source, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  for (;;) {
    if (stop) return -1;
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return -1;
    }
    if (waits[1].revents != 0) return -1;
    const ssize_t got = read(source, into, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR || errno == EAGAIN) continue;
    error = std::strerror(errno);
    return -1;
  }
}

bool Feeder::WriteAll(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(pipeWrite, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;  // EPIPE: the plug-in has closed the pipe
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool Feeder::AwaitReader() { return true; }

void Feeder::ClosePipe() { CloseIfOpen(pipeWrite); }

namespace {

bool OpenSource(const std::u16string& input, Feeder& feeder, std::string& reason) {
  if (input == u"-") {
    feeder.source = STDIN_FILENO;
    return true;
  }
  // A FIFO's opening waits for its writer, as it does for any reader.
  do {
    feeder.source = open(platform::Utf16ToNameBytes(input).c_str(), O_RDONLY | O_CLOEXEC);
  } while (feeder.source < 0 && errno == EINTR);
  if (feeder.source < 0) {
    reason = std::strerror(errno);
    return false;
  }
  feeder.ownsSource = true;
  return true;
}

bool StartFeeder(Feeder& feeder, std::u16string& nameForPlugin, std::string& reason) {
  int pipeEnds[2], wakeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    reason = std::string("no pipe for the plug-in: ") + std::strerror(errno);
    return false;
  }
  feeder.pipeRead = pipeEnds[0];
  feeder.pipeWrite = pipeEnds[1];
  if (pipe2(wakeEnds, O_CLOEXEC) != 0) {
    reason = std::string("no pipe for the plug-in: ") + std::strerror(errno);
    return false;
  }
  feeder.wakeRead = wakeEnds[0];
  feeder.wakeWrite = wakeEnds[1];
  feeder.thread = std::thread(FeederMain, &feeder);
  nameForPlugin = platform::Utf8ToUtf16("/dev/fd/" + std::to_string(feeder.pipeRead));
  return true;
}

// Ends the feeder: with the pipe's last reader gone its writes fail, and a
// byte on the wake pipe ends its wait for the source.
void StopFeeder(Feeder& feeder) {
  feeder.stop = true;
  CloseIfOpen(feeder.pipeRead);
  const char wake = 1;
  while (write(feeder.wakeWrite, &wake, 1) < 0 && errno == EINTR) {
  }
  feeder.thread.join();
}

// Whether `path` names something other than a regular file that can be
// read (a FIFO, a pipe such as /dev/stdin, a device): false with `reason`
// set when it names nothing or a folder.
bool IsStream(const std::u16string& path, bool& stream, std::string& reason) {
  struct stat status {};
  if (stat(platform::Utf16ToNameBytes(path).c_str(), &status) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = "is a directory";
    return false;
  }
  stream = !S_ISREG(status.st_mode);
  return true;
}

}  // namespace

#endif  // _WIN32

#if defined(_WIN32)

namespace {

bool StampOf(HANDLE file, FileState& state) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandle(file, &info) == 0 ||
      GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) == 0) {
    return false;
  }
  state.device = info.dwVolumeSerialNumber;
  state.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  state.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  state.written = static_cast<std::int64_t>(basic.LastWriteTime.QuadPart);
  state.changed = static_cast<std::int64_t>(basic.ChangeTime.QuadPart);
  return true;
}

}  // namespace

bool InputSource::OpenRegular(const std::u16string& input, std::string& reason) {
  const auto* wide = reinterpret_cast<const wchar_t*>(input.c_str());
  // Nobody may write, rename or delete the file while it is held, so that
  // the plug-in, which opens it by name, and the survey read one file. A
  // file another program holds open for writing is read all the same; its
  // stamp then tells whether it changed.
  file_ = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
    file_ = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  }
  if (file_ == INVALID_HANDLE_VALUE) {
    reason = "cannot be opened (" + WindowsError(GetLastError()) + ")";
    return false;
  }
  stamped_ = StampOf(file_, stamp_);
  nameForPlugin_ = input;
  return true;
}

std::size_t InputSource::ReadFileInto(void* source, unsigned char* into,
                                      std::size_t room) noexcept {
  auto& self = *static_cast<InputSource*>(source);
  DWORD got = 0;
  if (ReadFile(self.file_, into, static_cast<DWORD>(room), &got, nullptr) == 0) {
    self.readError_ = true;
    return 0;
  }
  return got;
}

// Nobody could rename the file or put another in its place while it was held.
bool InputSource::StillNamed() const { return true; }

bool InputSource::Rewind() {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file_, start, nullptr, FILE_BEGIN) != 0;
}

void InputSource::CloseFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

#else

namespace {

bool StampOf(int file, FileState& state) {
  struct stat info {};
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  state.device = static_cast<std::uint64_t>(info.st_dev);
  state.index = static_cast<std::uint64_t>(info.st_ino);
  state.size = static_cast<std::uint64_t>(info.st_size);
  state.written =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  state.changed =
      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return true;
}

}  // namespace

bool InputSource::OpenRegular(const std::u16string& input, std::string& reason) {
  do {
    file_ = open(platform::Utf16ToNameBytes(input).c_str(), O_RDONLY | O_CLOEXEC);
  } while (file_ < 0 && errno == EINTR);
  if (file_ < 0) {
    reason = std::strerror(errno);
    return false;
  }
  stamped_ = StampOf(file_, stamp_);
  // The plug-in opens the file by its name, as the CAD application has it
  // do; SurveyFile checks that the name still leads to this file.
  path_ = input;
  nameForPlugin_ = input;
  return true;
}

bool InputSource::StillNamed() const {
  struct stat named {};
  return stat(platform::Utf16ToNameBytes(path_).c_str(), &named) == 0 &&
         static_cast<std::uint64_t>(named.st_dev) == stamp_.device &&
         static_cast<std::uint64_t>(named.st_ino) == stamp_.index;
}

std::size_t InputSource::ReadFileInto(void* source, unsigned char* into,
                                      std::size_t room) noexcept {
  auto& self = *static_cast<InputSource*>(source);
  for (;;) {
    const ssize_t got = read(self.file_, into, room);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    self.readError_ = true;
    return 0;
  }
}

bool InputSource::Rewind() { return lseek(file_, 0, SEEK_SET) == 0; }

void InputSource::CloseFile() {
  if (file_ >= 0) close(file_);
  file_ = -1;
}

#endif  // _WIN32

InputSource::InputSource() = default;

InputSource::~InputSource() {
  if (feeder_ != nullptr) StopFeeder(*feeder_);
  CloseFile();
}

bool InputSource::Open(const std::u16string& input, std::string& reason) {
  bool fed = input == u"-";
#if !defined(_WIN32)
  if (fed && fcntl(STDIN_FILENO, F_GETFD) < 0) {
    // Its number would be taken by the host's own pipe, which it would then
    // read from.
    reason = "standard input is closed";
    return false;
  }
  if (!fed && !IsStream(input, fed, reason)) return false;
#endif
  if (!fed) {
    if (!CheckReadable(input, reason) || !OpenRegular(input, reason)) return false;
    // Compressed data goes through the feeder, from the handle.
    unsigned char start[2] = {};
    fed = ReadFileInto(this, start, 2) == 2 && std::memcmp(start, kGzipMagic, 2) == 0;
    if (!Rewind()) {
      reason = "cannot be read from its start";
      return false;
    }
    if (!fed) return true;
  }
  auto feeder = std::make_unique<Feeder>();
  feeder->survey = &survey_;
  if (input == u"-" || !IsOpen()) {
    if (!OpenSource(input, *feeder, reason)) return false;
  } else {
    // The feeder reads the file from the handle, which it now owns.
    feeder->source = file_;
    feeder->ownsSource = true;
#if defined(_WIN32)
    file_ = INVALID_HANDLE_VALUE;
#else
    file_ = -1;
#endif
  }
  if (!StartFeeder(*feeder, nameForPlugin_, reason)) {
#if defined(_WIN32)
    if (feeder->thread != nullptr) StopFeeder(*feeder);
#else
    if (feeder->thread.joinable()) StopFeeder(*feeder);
#endif
    return false;
  }
  feeder_ = std::move(feeder);
  return true;
}

bool InputSource::IsOpen() const {
#if defined(_WIN32)
  return file_ != INVALID_HANDLE_VALUE;
#else
  return file_ >= 0;
#endif
}

bool InputSource::Finish(std::string& reason) {
  if (feeder_ != nullptr) {
    StopFeeder(*feeder_);
    reason = feeder_->error;
    note_ = feeder_->note;
    feeder_.reset();
    return reason.empty();
  }
  return true;
}

bool InputSource::SurveyFile(std::string& reason) {
  // A fed input was surveyed on its way to the plug-in.
  if (!IsOpen()) return true;
  if (!Rewind()) {
    reason = "cannot be read again from its start";
    return false;
  }
  const bool accepted = survey_.Read(&InputSource::ReadFileInto, this);
  const bool wantsLines = !accepted || survey_.positionsNotDrawn() > 0;
  if (wantsLines && !readError_ && Rewind()) {
    // Read again, counting lines, to say where it stopped or where the
    // first position not drawn stands.
    survey_ = GpxSurvey();
    survey_.CountLines();
    survey_.Read(&InputSource::ReadFileInto, this);
  }
  FileState now;
  const bool same = !stamped_ || (StampOf(file_, now) && now == stamp_);
  const bool named = !stamped_ || StillNamed();
  CloseFile();
  if (readError_) {
    reason = "a read of it failed";
    return false;
  }
  if (!same) {
    reason = "it changed while it was read";
    return false;
  }
  if (!named) {
    reason = "another file took its name while it was read";
    return false;
  }
  return true;
}

}  // namespace host
