// Where the plug-in reads one input from. The plug-in opens its input by
// name and reads it once from the start; a regular file is given to it as it
// stands. Anything else (standard input "-", a pipe, a FIFO, a device, and a
// gzip-compressed file) is read by a feeder thread of the host, unpacked if
// need be, and written into a pipe that the plug-in opens by name
// (/dev/fd/N; on Windows a named pipe of an unpredictable name). Nothing
// reads the input before the plug-in does: the survey reads the bytes the
// feeder writes into the pipe, or a regular file from the host's own handle
// after the import. The handle is opened before the plug-in opens the file
// by name; on Windows it lets nobody write, rename or delete the file
// meanwhile. After the survey its stamp (identity, size, times of writing
// and change) must be unchanged and the name must still lead to it: the
// survey's figures are those of the bytes drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "standin/host/gpx_survey.h"

namespace host {

struct Feeder;

// What tells one state of a regular file's content from another.
struct FileState {
  std::uint64_t device = 0, index = 0, size = 0;
  std::int64_t written = 0, changed = 0;  // times of the last write and change
  bool operator==(const FileState&) const = default;
};

class InputSource {
 public:
  InputSource();
  ~InputSource();  // stops and waits for the feeder, whatever happened
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // Prepares the input named `input` ("-": standard input). False with
  // `reason` set when it cannot be read ("No such file or directory", "is a
  // directory", ...). A FIFO is opened here: like any reader, this waits
  // for its writer.
  bool Open(const std::u16string& input, std::string& reason);

  // The name under which the plug-in is to open the input.
  const std::u16string& NameForPlugin() const { return nameForPlugin_; }

  // To be called once the import has returned. Ends the feeder and answers
  // whether the whole input reached the plug-in: false with `reason` set
  // when it could not be read to its end (a read error, compressed data
  // damaged or cut short), in which case the drawing holds only part of the
  // file.
  bool Finish(std::string& reason);

  // After Finish: a regular file, which the plug-in is done with, is read
  // by the survey now from the host's handle (a fed input was surveyed on
  // its way). False with `reason` set when it could not be read, or was
  // written since it was opened: the drawing may not be the survey's file.
  bool SurveyFile(std::string& reason);

  const GpxSurvey& survey() const { return survey_; }
  // After Finish: what is worth a word about the input though nothing
  // failed (gzip data followed by other bytes), or "".
  const std::string& note() const { return note_; }

 private:
  bool OpenRegular(const std::u16string& input, std::string& reason);
  bool IsOpen() const;
  // Whether the input's name still leads to the file the handle holds.
  bool StillNamed() const;
  bool Rewind();
  void CloseFile();
  static std::size_t ReadFileInto(void* source, unsigned char* into, std::size_t room) noexcept;

#if defined(_WIN32)
  void* file_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));  // INVALID_HANDLE_VALUE
#else
  int file_ = -1;  // the regular file, when the plug-in reads it directly
#endif
  std::u16string path_;  // the regular file's name
  bool stamped_ = false;
  bool readError_ = false;
  FileState stamp_;
  std::string note_;
  std::u16string nameForPlugin_;
  std::unique_ptr<Feeder> feeder_;
  GpxSurvey survey_;
};

}  // namespace host
