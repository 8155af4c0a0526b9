// The text a drop on the 3D view hands on: its first line.

#include "app/core/TirSoftView.h"

#include <gtest/gtest.h>

namespace {

TEST(DroppedTextTest, OnlyTheFirstLineAfterLeadingBlanksIsTaken) {
  const struct {
    const char* dropped;
    const char* taken;
  } cases[] = {
      {"http://models.example/m?id=7", "http://models.example/m?id=7"},
      {"  \t http://a/b\r\nhttp://c/d\r\n", "http://a/b"},
      {"\r\n\r\nhttp://a/b\nsecond", "http://a/b"},
      {"http://a/b c\rrest", "http://a/b c"},
      {" \r\n\t ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstLineOfDroppedText(c.dropped), c.taken) << c.dropped;
}

}  // namespace
