// Reading records of the stand-in core's calls back, for the Wine tests and
// the differential test: "pdBlockAddPoint(h2, 500000, 0) -> h3" splits into
// the operation, its arguments and its result; coordinates may differ
// between builds by a small tolerance, everything else must be the same.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace core_records {

// {"pdBlockAddPoint", "h2", "500000", "0", "h3"}: the operation, each
// argument as written (a text keeps its quotes and escapes), the result.
// Empty when the line has not the form "name(args) -> result".
inline std::vector<std::string> SplitRecord(const std::string& line) {
  const std::size_t open = line.find('(');
  const std::size_t arrow = line.rfind(") -> ");
  if (open == std::string::npos || arrow == std::string::npos || arrow < open) return {};
  std::vector<std::string> parts = {line.substr(0, open)};
  std::string current;
  bool inText = false;
  for (std::size_t i = open + 1; i < arrow; ++i) {
    const char c = line[i];
    if (inText) {
      current += c;
      if (c == '\\' && i + 1 < arrow) {
        current += line[++i];
      } else if (c == '"') {
        inText = false;
      }
    } else if (c == '"') {
      inText = true;
      current += c;
    } else if (c == ',' && i + 1 < arrow && line[i + 1] == ' ') {
      parts.push_back(current);
      current.clear();
      ++i;
    } else {
      current += c;
    }
  }
  if (open + 1 < arrow) parts.push_back(current);
  parts.push_back(line.substr(arrow + 5));
  return parts;
}

inline bool ReadNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// Whether argument `index` (0-based) of `operation` is a coordinate.
inline bool IsCoordinate(const std::string& operation, std::size_t index) {
  if (operation == "pdBlockAddPoint") return index == 1 || index == 2;
  if (operation == "pdPlineAddVer") return index == 2 || index == 3;
  return false;
}

// Whether two records say the same: coordinates within `tolerance`, every
// other part exactly equal.
inline bool SameRecord(const std::string& a, const std::string& b, double tolerance) {
  const std::vector<std::string> x = SplitRecord(a);
  const std::vector<std::string> y = SplitRecord(b);
  if (x.empty() || x.size() != y.size() || x[0] != y[0]) return false;
  for (std::size_t i = 1; i < x.size(); ++i) {
    const bool argument = i + 1 < x.size();
    double u = 0;
    double v = 0;
    if (argument && IsCoordinate(x[0], i - 1) && ReadNumber(x[i], u) && ReadNumber(y[i], v)) {
      if (!(std::fabs(u - v) <= tolerance)) return false;
    } else if (x[i] != y[i]) {
      return false;
    }
  }
  return true;
}

// The file name in a pdDrwNew record replaced by <file>, since the two
// builds name the same file differently; other records unchanged.
inline std::string WithoutFileName(const std::string& line) {
  std::vector<std::string> parts = SplitRecord(line);
  if (parts.size() != 5 || parts[0] != "pdDrwNew") return line;
  return "pdDrwNew(" + parts[1] + ", <file>, " + parts[3] + ") -> " + parts[4];
}

}  // namespace core_records
