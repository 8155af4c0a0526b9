#include "document/files/SceneFileKinds.h"

#include <gtest/gtest.h>

namespace {

TEST(SceneFileKinds, LoadRouteByExtension) {
  const std::pair<const char*, LoadRoute> cases[] = {
      {"a.kmz", LoadRoute::kImporter},        {"a.KMZ", LoadRoute::kImporter},
      {"a.zae", LoadRoute::kImporter},        {"a.ZAE", LoadRoute::kImporter},
      {"a.Kmz", LoadRoute::kPlugin},          {"C:\\m\\a.kqv", LoadRoute::kScene},
      {"/m/a.KQV", LoadRoute::kScene},        {"/m/scene.kqv.Back", LoadRoute::kScene},
      {"a.cpk", LoadRoute::kComponent},       {"a.CPK", LoadRoute::kComponent},
      {"a.exe", LoadRoute::kPlugin},          {"a.EXE", LoadRoute::kPlugin},
      {"a.dae", LoadRoute::kPlugin},          {"noextension", LoadRoute::kPlugin},
      {"/dir.kqv/noextension", LoadRoute::kPlugin}, {"C:\\dir.kmz\\file", LoadRoute::kPlugin},
  };
  for (const auto& [path, route] : cases) EXPECT_EQ(RouteForLoad(path), route) << path;
  EXPECT_EQ(LoadLevel(LoadRoute::kScene), 1);
  EXPECT_EQ(LoadLevel(LoadRoute::kComponent), 9);
  EXPECT_EQ(LoadLevel(LoadRoute::kPackage), 9);
}

TEST(SceneFileKinds, SaveRouteByExtension) {
  const std::pair<const char*, SaveRoute> cases[] = {
      {"a.cpk", SaveRoute::kComponent}, {"a.CPK", SaveRoute::kComponent},
      {"a.kqv", SaveRoute::kScene},     {"a.KQV", SaveRoute::kScene},
      {"scene.kqv.Back", SaveRoute::kScene}, {"a.Kqv", SaveRoute::kPlugin},
      {"noextension", SaveRoute::kPlugin},   {"a.dae", SaveRoute::kPlugin},
  };
  for (const auto& [path, route] : cases) EXPECT_EQ(RouteForSave(path), route) << path;
}

TEST(SceneFileKinds, ComponentRouteByExtension) {
  const std::pair<const char*, ComponentRoute> cases[] = {
      {"a.kmz", ComponentRoute::kImporter},  {"a.KMZ", ComponentRoute::kImporter},
      {"a.zae", ComponentRoute::kImporter},
      {"a.cpk", ComponentRoute::kContainer}, {"a.KQV", ComponentRoute::kContainer},
      {"a.Cpk", ComponentRoute::kPlugin},    {"a", ComponentRoute::kPlugin},
  };
  for (const auto& [path, route] : cases) EXPECT_EQ(RouteForComponent(path), route) << path;
}

TEST(SceneFileKinds, FileNameKeepsItsSeparator) {
  EXPECT_EQ(FileNameWithSeparator("C:\\a\\b.kqv"), "\\b.kqv");
  EXPECT_EQ(FileNameWithSeparator("/home/a/b.kqv"), "/b.kqv");
  EXPECT_EQ(FileNameWithSeparator("C:\\a/b.kqv"), "/b.kqv");
  EXPECT_EQ(FileNameWithSeparator("b.kqv"), "UnNamed.UnNamed");
  EXPECT_EQ(FileNameWithSeparator(""), "UnNamed.UnNamed");
}

}  // namespace
