#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s, the runtime's cryptographic random numbers
#endif
#include "standin/host/input_source.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text16.h"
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

std::FILE* OpenBinary(const std::u16string& path) {
#if defined(_WIN32)
  return _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), L"rb");
#else
  return std::fopen(platform::Utf16ToUtf8(path).c_str(), "rb");
#endif
}

// Whether a regular file starts as gzip data does. It is opened on its own
// and closed again: a regular file gives the plug-in the same bytes after.
bool StartsCompressed(const std::u16string& path) {
  std::FILE* file = OpenBinary(path);
  if (file == nullptr) return false;
  unsigned char start[2] = {};
  const bool compressed =
      std::fread(start, 1, 2, file) == 2 && std::memcmp(start, kGzipMagic, 2) == 0;
  std::fclose(file);
  return compressed;
}

// Unpacks gzip data as it arrives, member after member.
class Gunzip {
 public:
  enum class Step { kGoOn, kReaderGone, kDamaged };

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

  // Unpacks `size` bytes and hands each unpacked piece to `deliver`, which
  // answers false when nobody reads any more.
  template <typename Deliver>
  Step Push(const unsigned char* data, std::size_t size, Deliver deliver, std::string& error) {
    stream_.next_in = const_cast<unsigned char*>(data);  // zlib's interface is not const
    stream_.avail_in = static_cast<uInt>(size);
    while (stream_.avail_in > 0 && !ignoringRest_) {
      if (memberEnded_) {
        // Another member follows, or bytes that are no gzip data (padding,
        // say), which gzip too leaves aside.
        if (stream_.next_in[0] != kGzipMagic[0]) {
          ignoringRest_ = true;
          break;
        }
        inflateReset(&stream_);
        memberEnded_ = false;
      }
      stream_.next_out = out_;
      stream_.avail_out = sizeof out_;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = sizeof out_ - stream_.avail_out;
      if (produced > 0 && !deliver(out_, produced)) return Step::kReaderGone;
      if (result == Z_STREAM_END) {
        memberEnded_ = true;
      } else if (result != Z_OK && !(result == Z_BUF_ERROR && produced == 0)) {
        error = result == Z_MEM_ERROR
                    ? std::string("out of memory for unpacking it")
                    : "the compressed data is damaged (" +
                          std::string(stream_.msg != nullptr ? stream_.msg : "zlib") + ")";
        return Step::kDamaged;
      }
    }
    return Step::kGoOn;
  }

  // Whether the data so far ends at the end of a member.
  bool Complete() const { return memberEnded_ || ignoringRest_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
  bool memberEnded_ = false;
  bool ignoringRest_ = false;
  unsigned char out_[kBlock];
};

}  // namespace

// The feeder: a thread that reads the source, unpacks it if it is gzip
// data, lets the survey see the bytes and writes them into the pipe the
// plug-in reads. Its source and the pipe are its own; `error` is written by
// the thread and read once it has ended.
struct Feeder {
  GpxSurvey* survey = nullptr;
  std::string error;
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
};

void Feeder::Run() {
  std::vector<unsigned char> block(kBlock);
  std::size_t have = 0;
  bool atEnd = false;
  // The first two bytes say whether the data is compressed.
  while (have < 2) {
    const long got = ReadSome(block.data() + have, block.size() - have);
    if (got <= 0) {
      atEnd = got == 0;
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  const bool readFailed = !atEnd && have < 2;
  const bool compressed = have >= 2 && std::memcmp(block.data(), kGzipMagic, 2) == 0;
  Gunzip gunzip;
  const auto deliver = [this](const unsigned char* data, std::size_t size) {
    survey->Feed(reinterpret_cast<const char*>(data), size);
    return WriteAll(data, size);
  };
  if (!readFailed && (!compressed || gunzip.Start(error))) {
    for (;;) {
      if (have > 0) {
        const Gunzip::Step step = compressed ? gunzip.Push(block.data(), have, deliver, error)
                                  : deliver(block.data(), have) ? Gunzip::Step::kGoOn
                                                                : Gunzip::Step::kReaderGone;
        if (step != Gunzip::Step::kGoOn) break;
      }
      if (atEnd) {
        if (compressed && !gunzip.Complete()) error = "the compressed data ends early";
        break;
      }
      const long got = ReadSome(block.data(), block.size());
      if (got < 0) break;
      atEnd = got == 0;
      have = static_cast<std::size_t>(got);
    }
  }
  AwaitReader();
  ClosePipe();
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
    feeder.source = open(platform::Utf16ToUtf8(input).c_str(), O_RDONLY | O_CLOEXEC);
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
  if (stat(platform::Utf16ToUtf8(path).c_str(), &status) != 0) {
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

InputSource::InputSource() = default;

InputSource::~InputSource() {
  if (feeder_ != nullptr) StopFeeder(*feeder_);
}

bool InputSource::Open(const std::u16string& input, std::string& reason) {
  bool fed = input == u"-";
#if !defined(_WIN32)
  if (!fed && !IsStream(input, fed, reason)) return false;
#endif
  if (!fed) {
    if (!CheckReadable(input, reason)) return false;
    fed = StartsCompressed(input);
  }
  if (!fed) {
    path_ = input;
    nameForPlugin_ = input;
    return true;
  }
  auto feeder = std::make_unique<Feeder>();
  feeder->survey = &survey_;
  if (!OpenSource(input, *feeder, reason)) return false;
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

bool InputSource::Finish(std::string& reason) {
  if (feeder_ != nullptr) {
    StopFeeder(*feeder_);
    reason = feeder_->error;
    feeder_.reset();
    return reason.empty();
  }
  return true;
}

void InputSource::SurveyFile() {
  // A fed input was surveyed on its way to the plug-in.
  if (path_.empty()) return;
  std::FILE* file = OpenBinary(path_);
  if (file == nullptr) return;
  std::vector<char> block(kBlock);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    survey_.Feed(block.data(), got);
    if (got < block.size()) break;
  }
  std::fclose(file);
}

}  // namespace host
