#include "standin/export/temporary_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/text16.h"

#if defined(_WIN32)
#include <windows.h>
// The headers below need the types of windows.h.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <csignal>
#endif

namespace standin {

namespace {

#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// The names of the temporaries that exist now, where a signal handler can
// read them without allocating or locking: a slot's name is written before
// the slot is marked used, and only then can the handler see it.
constexpr std::size_t kSlots = 8;
constexpr std::size_t kSlotChars = 4096;
struct Slot {
  std::atomic<bool> used{false};
  std::array<PathChar, kSlotChars> path{};
};
Slot slots[kSlots];

// Guards the list against two threads saving at once (the Windows build's
// runtime has no std::mutex). Never taken by a signal handler.
std::atomic_flag registryBusy = ATOMIC_FLAG_INIT;
class RegistryLock {
 public:
  RegistryLock() {
    while (registryBusy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~RegistryLock() { registryBusy.clear(std::memory_order_release); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
};
int pendingCount = 0;  // temporaries made and not yet moved or removed

void RemoveListedTemporaries();

// Random characters from the system's source; false if it gives none.
bool RandomBytes(unsigned char* bytes, std::size_t count);

std::u16string RandomPart() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
  std::array<unsigned char, kTemporaryRandomLength> bytes{};
  if (!RandomBytes(bytes.data(), bytes.size())) return {};
  std::u16string part;
  for (const unsigned char byte : bytes) part += static_cast<char16_t>(kAlphabet[byte % 32]);
  return part;
}

#if defined(_WIN32)

// A name's length as the file system counts it against its limit.
std::size_t NameLength(const std::u16string& name) { return name.size(); }

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

bool RandomBytes(unsigned char* bytes, std::size_t count) {
  return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

int ErrnoFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// The console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events run
// here, on a thread of their own. The temporary is open with
// FILE_SHARE_DELETE, so deleting it marks it for removal when the process
// closes it, which ending the process does; the status is the one the
// system gives a process ended by Ctrl+C (Wine's own handler would exit
// with 0, as if all had gone well).
BOOL WINAPI RemoveTemporariesOnConsoleEvent(DWORD) {
  RemoveListedTemporaries();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void StartRemovalOnSignals() { SetConsoleCtrlHandler(RemoveTemporariesOnConsoleEvent, TRUE); }
void StopRemovalOnSignals() { SetConsoleCtrlHandler(RemoveTemporariesOnConsoleEvent, FALSE); }

// The console handler runs on another thread; nothing to hold back.
class SignalsHeld {};

bool RemovePath(const PathChar* path) { return DeleteFileW(path) != 0; }
void RemovePath(const std::u16string& path) { DeleteFileW(Wide(path)); }

bool Rename(const std::u16string& from, const std::u16string& to, int& error) {
  if (MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  error = ErrnoFor(GetLastError());
  if (error == EEXIST) error = EACCES;
  return false;
}

bool ToSlotPath(const std::u16string& path, std::array<PathChar, kSlotChars>& into) {
  if (path.size() >= into.size()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) into[i] = static_cast<wchar_t>(path[i]);
  into[path.size()] = L'\0';
  return true;
}

#else

std::string Narrow(const std::u16string& text) { return platform::Utf16ToNameBytes(text); }

// A name's length as the file system counts it against its limit.
std::size_t NameLength(const std::u16string& name) { return Narrow(name).size(); }

bool ReadUrandom(unsigned char* bytes, std::size_t count) {
  const int descriptor = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = read(descriptor, bytes + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(descriptor);
  return got == count;
}

bool RandomBytes(unsigned char* bytes, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = getrandom(bytes + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ReadUrandom(bytes, count);  // a kernel without getrandom
    got += static_cast<std::size_t>(n);
  }
  return true;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
struct sigaction previousEnding[kEndingCount];
struct sigaction previousFileSizeLimit;

// Removes the temporaries, puts back what the process did with the signal
// before, and raises it again: once this handler returns, the process ends
// by the signal (its exit status says so) or meets its own handler.
void RemoveTemporariesOnSignal(int signalNumber) {
  const int savedErrno = errno;
  RemoveListedTemporaries();
  for (std::size_t i = 0; i < kEndingCount; ++i)
    if (kEndingSignals[i] == signalNumber) sigaction(signalNumber, &previousEnding[i], nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

void StartRemovalOnSignals() {
  struct sigaction removal {};
  removal.sa_handler = RemoveTemporariesOnSignal;
  sigemptyset(&removal.sa_mask);
  for (const int signalNumber : kEndingSignals) sigaddset(&removal.sa_mask, signalNumber);
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    sigaction(kEndingSignals[i], nullptr, &previousEnding[i]);
    // A signal the process ignores (a job started with nohup) stays ignored.
    if (previousEnding[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &removal, nullptr);
  }
  // Past the limit, write() then fails with EFBIG, which the save reports.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previousFileSizeLimit);
}

void StopRemovalOnSignals() {
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    if (previousEnding[i].sa_handler != SIG_IGN)
      sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
  }
  sigaction(SIGXFSZ, &previousFileSizeLimit, nullptr);
}

// Holds the ending signals back on this thread for its lifetime, so that
// making a temporary and listing it (or renaming it and striking it off)
// happen together as far as the handler can tell.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signalNumber : kEndingSignals) sigaddset(&ending, signalNumber);
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

bool RemovePath(const PathChar* path) { return unlink(path) == 0; }
void RemovePath(const std::u16string& path) { unlink(Narrow(path).c_str()); }

bool Rename(const std::u16string& from, const std::u16string& to, int& error) {
  if (std::rename(Narrow(from).c_str(), Narrow(to).c_str()) == 0) return true;
  error = errno;
  return false;
}

bool ToSlotPath(const std::u16string& path, std::array<PathChar, kSlotChars>& into) {
  const std::string narrow = Narrow(path);
  if (narrow.size() >= into.size()) return false;
  narrow.copy(into.data(), narrow.size());
  into[narrow.size()] = '\0';
  return true;
}

#endif

void RemoveListedTemporaries() {
  for (Slot& slot : slots)
    if (slot.used.load(std::memory_order_acquire)) RemovePath(slot.path.data());
}

// Lists a temporary just made; a name too long for a slot, or one more than
// there are slots, is still removed on every ordinary way out.
void List(Temporary& temporary) {
  [[maybe_unused]] const RegistryLock lock;
  if (pendingCount++ == 0) StartRemovalOnSignals();
  temporary.pending = true;
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = slots[i];
    if (slot.used.load(std::memory_order_relaxed)) continue;
    if (!ToSlotPath(temporary.path, slot.path)) break;
    slot.used.store(true, std::memory_order_release);
    temporary.slot = static_cast<int>(i);
    break;
  }
}

void StrikeOff(Temporary& temporary) {
  if (!temporary.pending) return;
  [[maybe_unused]] const RegistryLock lock;
  if (temporary.slot >= 0) slots[temporary.slot].used.store(false, std::memory_order_release);
  temporary.slot = -1;
  temporary.pending = false;
  if (--pendingCount == 0) StopRemovalOnSignals();
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }

}  // namespace

std::u16string TemporaryName(const std::u16string& target, const std::u16string& randomPart) {
  // Beside the target, so that the rename stays on one file system; the
  // target's own name is cut (between characters) where the whole would
  // pass the file system's limit of kFileNameLimit.
  const std::u16string suffix = u".tmp-" + randomPart;
#if defined(_WIN32)
  const std::size_t slash = target.find_last_of(u"/\\");
#else
  const std::size_t slash = target.find_last_of(u'/');
#endif
  const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  std::u16string name = target.substr(nameStart);
  while (!name.empty() && NameLength(name) + suffix.size() > kFileNameLimit) {
    name.pop_back();
    if (!name.empty() && IsHighSurrogate(name.back())) name.pop_back();
  }
  return target.substr(0, nameStart) + name + suffix;
}

#if defined(_WIN32)

std::FILE* CreateExclusive(const std::u16string& path, int& error) {
  const HANDLE handle = CreateFileW(Wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ErrnoFor(GetLastError());
    return nullptr;
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  std::FILE* file = descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
  if (file == nullptr) {
    error = EMFILE;
    if (descriptor < 0) {
      CloseHandle(handle);
    } else {
      _close(descriptor);
    }
    DeleteFileW(Wide(path));
  }
  return file;
}

#else

std::FILE* CreateExclusive(const std::u16string& path, int& error) {
  // O_EXCL refuses any name that exists, a link even if it leads nowhere;
  // the mode is that of a plain new file, less the umask.
  const int descriptor =
      open(Narrow(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    error = errno;
    close(descriptor);
    unlink(Narrow(path).c_str());
  }
  return file;
}

#endif

bool CreateTemporary(const std::u16string& target, Temporary& temporary, int& error) {
  // Another file under a random name is all but impossible; a few tries
  // make sure of it.
  constexpr int kTries = 16;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::u16string randomPart = RandomPart();
    if (randomPart.empty()) {
      error = EIO;
      return false;
    }
    [[maybe_unused]] const SignalsHeld held;
    temporary.path = TemporaryName(target, randomPart);
    temporary.file = CreateExclusive(temporary.path, error);
    if (temporary.file != nullptr) {
      List(temporary);
      return true;
    }
    temporary.path.clear();
    if (error != EEXIST) return false;
  }
  return false;
}

bool MoveTemporary(Temporary& temporary, const std::u16string& target, int& error) {
  [[maybe_unused]] const SignalsHeld held;
  if (!Rename(temporary.path, target, error)) return false;
  StrikeOff(temporary);
  temporary.path.clear();
  return true;
}

void RemoveTemporary(Temporary& temporary) {
  if (temporary.path.empty()) return;
  [[maybe_unused]] const SignalsHeld held;
  RemovePath(temporary.path);
  StrikeOff(temporary);
  temporary.path.clear();
}

}  // namespace standin
