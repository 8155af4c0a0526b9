// The library's exports as the engine calls them, each test on a fresh copy
// of the library.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ImporterTestSupport.h"
#include "exchange/collada/ColladaDocument.h"
#include "exchange/collada/ColladaReader.h"

namespace {

using namespace importer_test;
using MATH_LIB::Matrixd;

TEST(PelkanExportsTest, StateBeforeAnyImportAndAfterFailures) {
  FreshLibrary lib;
  EXPECT_FLOAT_EQ(lib.Unit(), 0.0254f);
  EXPECT_FALSE(lib.Old());
  EXPECT_EQ(lib.View(), Matrixd());
  EXPECT_TRUE(lib.Components().empty());
  EXPECT_TRUE(lib.Pages().empty());

  ASSERT_NE(lib.Pelkan(Kmz("house.kmz")), nullptr);
  const Matrixd view = lib.View();
  EXPECT_NE(view, Matrixd());
  // Without a memory manager nothing happens at all.
  EXPECT_EQ(lib.Get<PelkanExports::FnPelkan>(PelkanExports::kPelkan)(Kmz("house.kmz").c_str(), nullptr, nullptr, false),
            nullptr);
  EXPECT_EQ(lib.Components().size(), 4u);
  EXPECT_EQ(lib.Pages().size(), 3u);
  EXPECT_EQ(lib.View(), view);

  // A file that is no archive clears the results; the unit and the flag of
  // the last document read stay.
  ASSERT_NE(lib.Pelkan(Kmz("house-old.kmz")), nullptr);
  EXPECT_TRUE(lib.Old());
  testing::internal::CaptureStdout();
  EXPECT_EQ(lib.Pelkan(Kmz("house.manifest")), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("unzOpen Fail \n"), std::string::npos);
  EXPECT_TRUE(lib.Components().empty());
  EXPECT_TRUE(lib.Pages().empty());
  EXPECT_EQ(lib.View(), Matrixd());
  EXPECT_TRUE(lib.Old());
  EXPECT_FLOAT_EQ(lib.Unit(), 0.0254f);
}

TEST(PelkanExportsTest, TheLibraryHoldsOneReferenceToTheLastRootUntilFreed) {
  FreshLibrary lib;
  ref_pointer<SGNode> first = lib.Pelkan(Kmz("house.kmz"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRefCount(), 2);
  ref_pointer<SGNode> second = lib.Pelkan(Kmz("house.kmz"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetRefCount(), 1);
  EXPECT_EQ(second->GetRefCount(), 2);
  ref_pointer<SGNode> component = lib.Components().front();
  const int held = component->GetRefCount();

  lib.FreeMem();
  EXPECT_EQ(second->GetRefCount(), 1);
  EXPECT_EQ(component->GetRefCount(), held - 1);
  EXPECT_TRUE(lib.Components().empty());
  EXPECT_TRUE(lib.Pages().empty());
  // The view, the unit and the flag outlive fnFreeMem.
  EXPECT_NE(lib.View(), Matrixd());
  EXPECT_FLOAT_EQ(lib.Unit(), 0.0254f);
  EXPECT_FALSE(lib.Old());
}

// The views are judged by the document of the same archive, wherever its
// KML entry lies and whatever the import before it read.
TEST(PelkanExportsTest, ViewsBelongToTheDocumentOfTheSameArchive) {
  FreshLibrary lib;
  const struct {
    const char* archive;
    size_t pages;
  } sequence[] = {{"house-old.kmz", 0}, {"house-kml-first.kmz", 3}, {"house-old.kmz", 0}, {"house-no-kml.kmz", 0},
                  {"house.kmz", 3}};
  for (const auto& step : sequence) {
    SCOPED_TRACE(step.archive);
    ASSERT_NE(lib.Pelkan(Kmz(step.archive)), nullptr);
    EXPECT_EQ(lib.Pages().size(), step.pages);
    EXPECT_EQ(lib.View() != Matrixd(), step.pages > 0);
  }
}

TEST(PelkanExportsTest, LinesAreWrittenAsOneLineSet) {
  FreshLibrary lib;
  const std::string dir = testing_support::MakeTempSubdir("lines");
  const struct {
    size_t points;
    std::vector<uint32_t> indices;
  } cases[] = {{4, {0, 1, 2, 3}}, {3, {0, 1}}, {1, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    std::vector<VERTEX3D> points;
    for (size_t i = 0; i < c.points; ++i) points.emplace_back(float(i), 2.0f * i, 0.5f);
    const std::string file = dir + std::to_string(c.points) + ".dae";
    ASSERT_TRUE(lib.Lines(file, points));
    Collada::Document doc;
    std::string error;
    ASSERT_TRUE(Collada::ReadFile(file, doc, error)) << error;
    ASSERT_EQ(doc.geometries.size(), 1u);
    const Collada::Mesh& mesh = doc.geometries[0].mesh;
    ASSERT_EQ(mesh.primitives.size(), 1u);
    EXPECT_EQ(mesh.primitives[0].type, Collada::PrimitiveType::kLines);
    EXPECT_EQ(mesh.primitives[0].p, c.indices);
    ASSERT_EQ(mesh.sources.size(), 1u);
    EXPECT_EQ(mesh.sources[0].floats.size(), 3 * c.points);
    EXPECT_EQ(mesh.sources[0].Value(c.points - 1, 1), 2.0f * (c.points - 1));
    ASSERT_NE(doc.InstantiatedScene(), nullptr);
    EXPECT_EQ(doc.InstantiatedScene()->nodes.at(0).instances.at(0).url, doc.geometries[0].id);
  }
  testing::internal::CaptureStdout();
  EXPECT_FALSE(lib.Lines(dir + "missing/folder/x.dae", {{0, 0, 0}, {1, 1, 1}}));
  testing::internal::GetCapturedStdout();
}

// Imports from several threads take turns, and each caller reads the
// results of its own import: another thread's import neither replaces nor
// releases them between fnPelkan and fnFreeMem.
TEST(PelkanExportsTest, ConcurrentImportsTakeTurns) {
  FreshLibrary lib;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        const bool old = (t + i) % 2 != 0;
        SGNode* raw = lib.Pelkan(Kmz(old ? "house-old.kmz" : "house.kmz"));
        ASSERT_NE(raw, nullptr);
        // Held by the library alone (and, in an older document, by the
        // scene component it was taken from).
        EXPECT_EQ(raw->GetRefCount(), old ? 2 : 1);
        ref_pointer<SGNode> root = raw;
        EXPECT_EQ(lib.Components().size(), 4u);
        EXPECT_EQ(lib.Old(), old);
        EXPECT_EQ(lib.Pages().size(), old ? 0u : 3u);
        if (i == 2) {
          lib.FreeMem();
          EXPECT_EQ(root->GetRefCount(), 1);
          EXPECT_TRUE(lib.Components().empty());
        }
      }
    });
  }
  for (auto& t : threads) t.join();

  // One caller still holds only the raw root while another imports.
  std::promise<void> firstImported, secondImported;
  std::thread second([&] {
    firstImported.get_future().wait();
    EXPECT_NE(lib.Pelkan(Kmz("house.kmz")), nullptr);
    lib.FreeMem();
    secondImported.set_value();
  });
  SGNode* raw = lib.Pelkan(Kmz("house-old.kmz"));
  ASSERT_NE(raw, nullptr);
  firstImported.set_value();
  secondImported.get_future().wait();
  second.join();
  ref_pointer<SGNode> root = raw;
  EXPECT_EQ(root->m_Name, "Model");
  EXPECT_TRUE(lib.Old());
  EXPECT_TRUE(lib.Pages().empty());
  EXPECT_EQ(lib.Components().size(), 4u);
}

}  // namespace
