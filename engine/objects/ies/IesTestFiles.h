#pragma once
// Small IES files written by the tests: a description of the file and the
// text that holds it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace ies_test {

enum Layout { kRowPerLine, kAllOnOneLine, kThreePerLine, kCommas };

struct IesContent {
  std::string header = "IESNA:LM-63-1995";
  std::string tilt = "NONE";
  std::vector<float> vertical{0, 45, 90};
  std::vector<float> horizontal{0, 90};
  std::vector<std::vector<float>> rows{{100, 50, 0}, {80, 40, 0}};
  std::string lineEnd = "\n";
  Layout layout = kRowPerLine;
};

// Lines: header, one keyword line, TILT, the lamp record (line 4), the
// ballast record, the vertical angles, the horizontal angles, the rows.
inline std::string IesText(const IesContent& content) {
  std::vector<std::vector<float>> groups{{1, 1000, 1, float(content.vertical.size()), float(content.horizontal.size()), 1, 2,
                                          0, 0, 0},
                                         {1, 1, 100},
                                         content.vertical,
                                         content.horizontal};
  groups.insert(groups.end(), content.rows.begin(), content.rows.end());
  std::ostringstream out;
  out << content.header << content.lineEnd << "[LUMINAIRE] test" << content.lineEnd << "TILT=" << content.tilt << content.lineEnd;
  int written = 0;
  for (const auto& group : groups) {
    for (size_t i = 0; i < group.size(); ++i) {
      if (written > 0 && content.layout == kThreePerLine && written % 3 == 0) out << content.lineEnd;
      else if (i > 0 || (written > 0 && content.layout != kRowPerLine && content.layout != kCommas)) out << (content.layout == kCommas ? ", " : " ");
      out << group[i];
      ++written;
    }
    if (content.layout == kRowPerLine || content.layout == kCommas) out << content.lineEnd;
  }
  if (content.layout == kAllOnOneLine || content.layout == kThreePerLine) out << content.lineEnd;
  return out.str();
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Writes the text into the test's scratch folder; returns the path.
inline std::string WriteIes(const std::string& name, const std::string& text) {
  const std::string path = testing_support::TestTempDir() + name;
  EXPECT_TRUE(testing_support::WriteFileBytes(path, text));
  return path;
}

}  // namespace ies_test
