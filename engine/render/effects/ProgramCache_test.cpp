// Programs linked from effect text are kept in the user's cache folder and
// loaded from there by the next build of the same text on the same driver;
// a damaged or cut file is compiled again and replaced.
#include "render/effects/ProgramCache.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "render/effects/EffectTestSupport.h"
#include "render/effects/ShaderFx.h"
#include "testing/GlTestContext.h"

namespace {

using effect_test::FloatTarget;
using effect_test::TextEffect;

// A text of its own per test (its own cache file), drawing a colour with a
// default and a sampler-free uniform.
std::string EffectText(const std::string& tag, const std::string& red = "0.25") {
  return "// " + tag +
         "\nuniform vec4 colour = vec4(" + red + ", 0.5, 0.75, 1.0);\nuniform float gain;\n"
         "#ifdef TIRVANE_VERTEX\nvoid vs() { gl_Position = gl_Vertex; }\n#endif\n"
         "#ifdef TIRVANE_FRAGMENT\nvoid ps() { gl_FragColor = colour * gain; }\n#endif\n"
         "technique T { pass p0 { vertex = vs; fragment = ps; } }\n";
}

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the effect and draws it with gain 2; the red channel drawn.
float DrawnRed(const std::string& text) {
  ref_pointer<TextEffect> fx = new TextEffect(text);
  if (fx->CreateShader() < 0) return -1.0f;
  FloatTarget target(4, 4, 1);
  fx->SetFloat("gain", 2.0f);
  target.DrawQuad(*fx);
  return target.Pixel(0, 1, 1)[0];
}

TEST(ProgramCache, ASecondBuildOfTheSameTextLoadsTheStoredProgramAndDrawsTheSame) {
  TIRVANE_REQUIRE_GL();
  CProgramCache& cache = CProgramCache::Instance();
  if (!cache.Available()) GTEST_SKIP() << "the driver hands out no program binaries";
  const std::string folder = cache.Folder();
  std::filesystem::remove_all(folder);
  const std::string text = EffectText("second build");
  EXPECT_FLOAT_EQ(DrawnRed(text), 0.5f);
  ASSERT_EQ(FilesIn(folder), 1u);
  const auto first = std::filesystem::begin(std::filesystem::directory_iterator(folder))->path();
  const auto written = std::filesystem::last_write_time(first);
  // The second build takes the file (it is not written again) and draws the
  // same, with the text's default restored.
  EXPECT_FLOAT_EQ(DrawnRed(text), 0.5f);
  EXPECT_EQ(FilesIn(folder), 1u);
  EXPECT_EQ(std::filesystem::last_write_time(first), written);
  // Another text is another file.
  EXPECT_FLOAT_EQ(DrawnRed(EffectText("another")), 0.5f);
  EXPECT_EQ(FilesIn(folder), 2u);
}

TEST(ProgramCache, ADamagedOrCutFileIsCompiledAgainAndReplaced) {
  TIRVANE_REQUIRE_GL();
  CProgramCache& cache = CProgramCache::Instance();
  if (!cache.Available()) GTEST_SKIP() << "the driver hands out no program binaries";
  const std::string folder = cache.Folder();
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> damage;
  };
  const Case cases[] = {
      {"cut in the middle",
       [](const std::filesystem::path& p) { std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2); }},
      {"bytes of the driver's binary changed",
       [](const std::filesystem::path& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(40);
         const std::string noise(64, '\x5a');
         f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
       }},
      {"a length far past the file", [](const std::filesystem::path& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(12);
         const uint32_t huge = 0xFFFFFFF0u;
         f.write(reinterpret_cast<const char*>(&huge), 4);
       }},
      {"empty", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 0); }},
      {"another driver's binary (a binary format this driver does not know)",
       [](const std::filesystem::path& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(8);
         const uint32_t foreign = 0x7EADBEEFu;
         f.write(reinterpret_cast<const char*>(&foreign), 4);
       }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    const std::string text = EffectText(c.what);
    ASSERT_FLOAT_EQ(DrawnRed(text), 0.5f) << c.what;
    ASSERT_EQ(FilesIn(folder), 1u) << c.what;
    const auto file = std::filesystem::begin(std::filesystem::directory_iterator(folder))->path();
    const std::string good = Contents(file);
    c.damage(file);
    EXPECT_FLOAT_EQ(DrawnRed(text), 0.5f) << c.what;
    EXPECT_EQ(FilesIn(folder), 1u) << c.what;
    // The file was written again from the new link.
    EXPECT_EQ(Contents(file), good) << c.what;
  }
}

TEST(ProgramCache, AChangedTextIsCompiledAfreshAndDrawsItsOwnResult) {
  TIRVANE_REQUIRE_GL();
  CProgramCache& cache = CProgramCache::Instance();
  if (!cache.Available()) GTEST_SKIP() << "the driver hands out no program binaries";
  const std::string folder = cache.Folder();
  std::filesystem::remove_all(folder);
  EXPECT_FLOAT_EQ(DrawnRed(EffectText("changed text")), 0.5f);
  ASSERT_EQ(FilesIn(folder), 1u);
  // The same effect with another default: not the stored program of the
  // first text (which would draw 0.5), but its own, kept beside it.
  EXPECT_FLOAT_EQ(DrawnRed(EffectText("changed text", "0.375")), 0.75f);
  EXPECT_EQ(FilesIn(folder), 2u);
  EXPECT_FLOAT_EQ(DrawnRed(EffectText("changed text", "0.375")), 0.75f);
  EXPECT_FLOAT_EQ(DrawnRed(EffectText("changed text")), 0.5f);
  EXPECT_EQ(FilesIn(folder), 2u);
}

// A text whose first technique does not link here (its fragment function
// is left out) and whose second does.
std::string TextWithAFailingTechnique(const std::string& tag) {
  return "// " + tag +
         "\nuniform vec4 colour = vec4(0.25, 0.5, 0.75, 1.0);\nuniform float gain;\n"
         "#ifdef TIRVANE_VERTEX\nvoid vs() { gl_Position = gl_Vertex; }\n#endif\n"
         "#ifdef TIRVANE_FRAGMENT\nvoid ps() { gl_FragColor = colour * gain; }\n#endif\n"
         "technique Missing { pass p0 { vertex = vs; fragment = absent; } }\n"
         "technique T { pass p0 { vertex = vs; fragment = ps; } }\n";
}

TEST(ProgramCache, APassThatDoesNotLinkIsNotedAndSkippedByTheNextBuild) {
  TIRVANE_REQUIRE_GL();
  CProgramCache& cache = CProgramCache::Instance();
  if (!cache.Available()) GTEST_SKIP() << "the driver hands out no program binaries";
  const std::string folder = cache.Folder();
  std::filesystem::remove_all(folder);
  const std::string text = TextWithAFailingTechnique("failing technique");
  EXPECT_FLOAT_EQ(DrawnRed(text), 0.5f);
  EXPECT_EQ(FilesIn(folder), 2u) << "the failure and the program of the next technique";
  const EffectBuildTotals before = EffectBuildCosts();
  EXPECT_FLOAT_EQ(DrawnRed(text), 0.5f);
  const EffectBuildTotals& after = EffectBuildCosts();
  EXPECT_EQ(after.compiles, before.compiles) << "nothing compiled again";
  EXPECT_EQ(after.links, before.links);
  EXPECT_EQ(after.knownFailures, before.knownFailures + 1);
  EXPECT_EQ(after.cacheLoads, before.cacheLoads + 1);
  EXPECT_EQ(FilesIn(folder), 2u);
  // A cut note is compiled again and noted anew.
  size_t notes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = Contents(entry.path());
    if (bytes.size() >= 12 && bytes.compare(8, 4, std::string(4, '\0')) == 0) {  // binary format 0
      std::filesystem::resize_file(entry.path(), 10);
      ++notes;
    }
  }
  ASSERT_EQ(notes, 1u);
  const int compiles = EffectBuildCosts().compiles;
  EXPECT_FLOAT_EQ(DrawnRed(text), 0.5f);
  EXPECT_GT(EffectBuildCosts().compiles, compiles);
  EXPECT_EQ(FilesIn(folder), 2u);
  EXPECT_FLOAT_EQ(DrawnRed(text), 0.5f);
}

TEST(ProgramCache, KeysFollowTheDriver) {
  TIRVANE_REQUIRE_GL();
  const CProgramCache cache("/nowhere/");
  const std::string driver = CProgramCache::DriverText();
  EXPECT_NE(driver.find(reinterpret_cast<const char*>(glGetString(GL_RENDERER))), std::string::npos);
  EXPECT_EQ(cache.Key("a", "b"), CProgramCache::KeyFor(driver, "a", "b"));
  // Another renderer or another version of the same driver: another file.
  EXPECT_NE(cache.Key("a", "b"), CProgramCache::KeyFor("Mesa\nllvmpipe (LLVM 99)\n4.5 Mesa 99.0\n", "a", "b"));
  EXPECT_NE(cache.Key("a", "b"), CProgramCache::KeyFor(driver + " ", "a", "b"));
}

TEST(ProgramCache, KeysFollowTheTextsAndTheirBoundary) {
  TIRVANE_REQUIRE_GL();
  const CProgramCache cache("/nowhere/");
  EXPECT_EQ(cache.Key("a", "b"), cache.Key("a", "b"));
  EXPECT_NE(cache.Key("a", "b"), cache.Key("b", "a"));
  EXPECT_NE(cache.Key("ab", ""), cache.Key("a", "b"));
  for (char c : cache.Key("a", "b")) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
}

}  // namespace
