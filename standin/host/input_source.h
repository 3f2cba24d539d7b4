// Where the plug-in reads one input from. The plug-in opens its input by
// name and reads it once from the start; a regular file is given to it as it
// stands. Anything else (standard input "-", a pipe, a FIFO, a device, and a
// gzip-compressed file) is read by a feeder thread of the host, unpacked if
// need be, and written into a pipe that the plug-in opens by name
// (/dev/fd/N; on Windows a named pipe of an unpredictable name). Nothing
// reads the input before the plug-in does, and nothing reads it twice: the
// feeder passes the bytes through the survey on their way, and a regular
// file is surveyed after the import.
#pragma once

#include <memory>
#include <string>

#include "standin/host/gpx_survey.h"

namespace host {

struct Feeder;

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
  // by the survey now (a fed input was surveyed on its way).
  void SurveyFile();

  const GpxSurvey& survey() const { return survey_; }

 private:
  std::u16string path_;  // the regular file, when it is read directly
  std::u16string nameForPlugin_;
  std::unique_ptr<Feeder> feeder_;
  GpxSurvey survey_;
};

}  // namespace host
