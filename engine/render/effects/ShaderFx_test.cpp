// The effect layer: container parsing, technique choice, source assembly,
// and the shared packing library checked on llvmpipe against C++ references.
#include "render/effects/ShaderFx.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "render/HWCapability.h"
#include "render/effects/EffectTestSupport.h"
#include "testing/GlTestContext.h"

namespace {

using effect_test::FloatTarget;
using effect_test::TextEffect;

TEST(EffectText, ParsesTechniquesPassesAndSamplerStatesAndBlanksThem) {
  const std::string text =
      "uniform sampler2D s; // technique InComment { }\n"
      "sampler_state s { filter = nearest; wrap = clamp; anisotropy = 8; lodbias = -1; }\n"
      "/* technique Hidden { pass p { vertex = a; fragment = b; } } */\n"
      "technique SkyNV { pass p0 { vertex = vs; fragment = ps; } pass p1 { vertex = vs; fragment = ps2; } }\n"
      "technique Sky { pass only {\n vertex = vs;\n fragment = ps;\n } }\n";
  FxParsed parsed;
  ASSERT_TRUE(ParseEffectText(text, parsed)) << parsed.error;
  ASSERT_EQ(parsed.techniques.size(), 2u);
  EXPECT_EQ(parsed.techniques[0].name, "SkyNV");
  ASSERT_EQ(parsed.techniques[0].passes.size(), 2u);
  EXPECT_EQ(parsed.techniques[0].passes[1].fragment, "ps2");
  EXPECT_EQ(parsed.techniques[1].passes[0].name, "only");
  const FxSamplerState& s = parsed.samplers.at("s");
  EXPECT_EQ(s.filter, 0);
  EXPECT_FALSE(s.repeat);
  EXPECT_FLOAT_EQ(s.anisotropy, 8.0f);
  EXPECT_FLOAT_EQ(s.lodBias, -1.0f);
  // The blocks are blanked, the lines kept.
  EXPECT_EQ(std::count(parsed.glsl.begin(), parsed.glsl.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(parsed.glsl.find("SkyNV"), std::string::npos);
  EXPECT_EQ(parsed.glsl.find("sampler_state"), std::string::npos);
  EXPECT_NE(parsed.glsl.find("uniform sampler2D s;"), std::string::npos);
}

TEST(EffectText, MalformedBlocksAreRefusedWithAReason) {
  for (const char* text : {"technique T { pass p { vertex = a; } }", "technique T { pass p { vertex = a; fragment = b; }",
                           "sampler_state { filter = linear; }"}) {
    FxParsed parsed;
    EXPECT_FALSE(ParseEffectText(text, parsed)) << text;
    EXPECT_FALSE(parsed.error.empty()) << text;
  }
}

constexpr const char* kTwoTechniques =
    "#ifdef TIRVANE_VERTEX\nvoid vs() { gl_Position = gl_Vertex; }\n#endif\n"
    "#ifdef TIRVANE_FRAGMENT\nvoid ps() { gl_FragColor = vec4(1.0); }\n#endif\n"
    "technique Broken_NV40 { pass p0 { vertex = vs; fragment = missing; } }\n"
    "technique SkyGL { pass p0 { vertex = vs; fragment = ps; } }\n"
    "technique SkyARB { pass p0 { vertex = vs; fragment = ps; } }\n";

TEST(EffectLayer, TheFirstTechniqueThatLinksIsUsedAndNamesMatchByPrefix) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<TextEffect> fx = new TextEffect(kTwoTechniques);
  ASSERT_EQ(fx->GetNumPass(), 0);
  EXPECT_EQ(fx->GetPass(0), nullptr);
  GLint program = 7;
  fx->ReSetPassState();  // before any build: no state changes
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  ASSERT_GE(fx->CreateShader(), 0);
  ASSERT_NE(fx->CurrentTechnique(), nullptr);
  EXPECT_EQ(fx->CurrentTechnique()->name, "SkyGL");
  EXPECT_EQ(fx->GetNumPass(), 1);
  EXPECT_EQ(fx->GetTechnique("Sky")->name, "SkyGL");
  EXPECT_EQ(fx->GetTechnique("")->name, "Broken_NV40");
  EXPECT_EQ(fx->GetTechnique("SkyA")->name, "SkyARB");
  EXPECT_EQ(fx->GetTechnique("Ground"), nullptr);
  // A rebuild with text that does not compile leaves no technique.
  EXPECT_LT(fx->BuildShader("void vs() { syntax error }\ntechnique T { pass p { vertex = vs; fragment = vs; } }"), 0);
  EXPECT_EQ(fx->GetNumPass(), 0);
  EXPECT_EQ(fx->GetPass(0), nullptr);
}

TEST(EffectLayer, ParametersAreCachedUntilThePassIsSetAndArraysAreClamped) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<TextEffect> fx = new TextEffect(
      "uniform vec4 colour = vec4(0.25, 0.5, 0.75, 1.0);\nuniform mat4 pal[3];\nuniform sampler2D a;\nuniform sampler2D b;\n"
      "#ifdef TIRVANE_VERTEX\nvoid vs() { gl_Position = pal[0] * pal[1] * pal[2] * gl_Vertex; }\n#endif\n"
      "#ifdef TIRVANE_FRAGMENT\nvoid ps() { gl_FragColor = colour + texture2D(a, vec2(0.0)) + texture2D(b, vec2(0.0)); }\n#endif\n"
      "technique T { pass p0 { vertex = vs; fragment = ps; } }\n");
  ASSERT_GE(fx->CreateShader(), 0);
  EXPECT_EQ(fx->ParameterSize("pal"), 3);
  std::vector<MATH_LIB::Matrixd> five(5);
  EXPECT_EQ(fx->SetMatrices("pal", five.data(), 5), 3);
  EXPECT_NE(fx->SamplerUnit("a"), fx->SamplerUnit("b"));
  EXPECT_GE(fx->SamplerUnit("a"), 0);
  const GLuint program = fx->GetPass(0)->program;
  GLfloat value[4] = {};
  glGetUniformfv(program, glGetUniformLocation(program, "colour"), value);
  EXPECT_FLOAT_EQ(value[1], 0.5f);  // the text's default
  fx->SetVector("colour", 1, 2, 3, 4);
  glGetUniformfv(program, glGetUniformLocation(program, "colour"), value);
  EXPECT_FLOAT_EQ(value[1], 0.5f);  // not before the pass is set
  ASSERT_EQ(fx->SetPassState(), 0);
  glGetUniformfv(program, glGetUniformLocation(program, "colour"), value);
  EXPECT_FLOAT_EQ(value[1], 2.0f);
  fx->SetVector("colour", 5, 6, 7, 8);  // while set: at once
  glGetUniformfv(program, glGetUniformLocation(program, "colour"), value);
  EXPECT_FLOAT_EQ(value[1], 6.0f);
  fx->ReSetPassState();
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
}

// A sampler that asks for anisotropic filtering gets it on a graphics
// processor only: on the software rasteriser the tests draw with, its
// texture keeps plain filtering.
TEST(EffectLayer, SamplersTakeAnisotropicFilteringOnlyWhereTheDeviceAllowsIt) {
  TIRVANE_REQUIRE_GL();
  std::unique_ptr<CHWCapability> own;
  if (!CHWCapability::getSingletonPtr()) {
    own = std::make_unique<CHWCapability>();
    own->Init("");
  }
  const CHWCapability& capability = *CHWCapability::getSingletonPtr();
  ref_pointer<TextEffect> fx = new TextEffect(
      "uniform sampler2D a;\n"
      "sampler_state a { filter = trilinear; wrap = repeat; anisotropy = 8; }\n"
      "#ifdef TIRVANE_VERTEX\nvoid vs() { gl_Position = gl_Vertex; }\n#endif\n"
      "#ifdef TIRVANE_FRAGMENT\nvoid ps() { gl_FragColor = texture2D(a, vec2(0.0)); }\n#endif\n"
      "technique T { pass p0 { vertex = vs; fragment = ps; } }\n");
  ASSERT_GE(fx->CreateShader(), 0);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const unsigned char texels[16] = {};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 4, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels);
  glBindTexture(GL_TEXTURE_2D, 0);
  fx->UseSampler("a", texture);
  ASSERT_EQ(fx->SetPassState(), 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLfloat anisotropy = 0.0f;
  if (GLEW_EXT_texture_filter_anisotropic) glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
  glBindTexture(GL_TEXTURE_2D, 0);
  fx->ReSetPassState();
  glDeleteTextures(1, &texture);
  if (!GLEW_EXT_texture_filter_anisotropic) GTEST_SKIP() << "the driver has no anisotropic filtering";
  EXPECT_FLOAT_EQ(anisotropy, capability.IsSoftwareRasteriser() ? 1.0f : 8.0f);
}

TEST(EffectLayer, HeadersAreAppendedWithALineFeedAndSavingWritesNothing) {
  std::string text = "#define A 1\n";
  IShaderFx::IncludeShaderHeader(ShaderResource::kParamsDef, text);
  EXPECT_EQ(text.compare(0, 12, "#define A 1\n"), 0);
  EXPECT_NE(text.find("float Pack2F8ToF16"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  std::string missing;
  IShaderFx::IncludeShaderHeader(4242, missing);
  EXPECT_EQ(missing, "\n");
  EXPECT_STREQ(ShaderIncludeName(18073), "StructAndDefines.cgh");
  EXPECT_STREQ(ShaderIncludeName(18137), "");
  std::filesystem::remove("backupshader.fx");
  IShaderFx::SaveShaderToText(text.data(), "backupshader.fx");
  EXPECT_FALSE(std::filesystem::exists("backupshader.fx"));
}

// ---- the packing library against C++ written from the same rules ------------
float RefPack2(float x, float y) {
  x = std::clamp(x, 0.0f, 1.0f);
  y = std::min(std::clamp(y, 0.0f, 1.0f), 1.0f - 1.0f / 128.0f);
  return (std::floor((x - 0.5f) * 32.0f) + y) * 32.0f;
}

TEST(EffectPacking, PackingFormulasMatchTheirReferencesOnTheDriver) {
  TIRVANE_REQUIRE_GL();
  // Each pixel column packs one case; the program writes
  // (Pack2F8ToF16(in.xy), unpacked x, unpacked y, PackF32(UnPackF32(in.z))).
  struct Case {
    float x, y, depth;
  };
  const Case cases[] = {{0.0f, 0.0f, 0.0f}, {0.3f, 0.6f, 12.375f}, {1.0f, 1.0f, 1999.5f},
                        {0.51f, 0.99f, 0.001f}, {-0.2f, 1.4f, 300.25f}, {0.77f, 0.25f, 65.0f}};
  const int n = static_cast<int>(std::size(cases));
  std::string text = "#define TIRVANE_APP 1\n";
  IShaderFx::IncludeShaderHeader(ShaderResource::kParamsDef, text);
  text +=
      "uniform vec4 gCases[8];\n"
      "#ifdef TIRVANE_VERTEX\nvoid vs() { gl_Position = gl_Vertex; }\n#endif\n"
      "#ifdef TIRVANE_FRAGMENT\nvoid ps() {\n vec4 c = gCases[int(gl_FragCoord.x)];\n"
      " float p = Pack2F8ToF16(c.xy);\n vec2 u = UnPack2F8FromF16(p);\n"
      " gl_FragColor = vec4(p, u, PackF32(UnPackF32(c.z)));\n}\n#endif\n"
      "technique T { pass p0 { vertex = vs; fragment = ps; } }\n";
  ref_pointer<TextEffect> fx = new TextEffect(text);
  ASSERT_GE(fx->CreateShader(), 0);
  std::vector<float> in;
  for (const Case& c : cases) in.insert(in.end(), {c.x, c.y, c.depth, 0.0f});
  fx->SetFloats("gCases", in.data(), static_cast<int>(in.size()));
  FloatTarget target(n, 1, 1);
  target.DrawQuad(*fx);
  for (int i = 0; i < n; ++i) {
    const float* px = target.Pixel(0, i, 0);
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(px[0], RefPack2(c.x, c.y));
    const float x = std::clamp(c.x, 0.0f, 1.0f), y = std::clamp(c.y, 0.0f, 1.0f);
    EXPECT_NEAR(px[1], std::floor(x * 32.0f + 1e-4f) / 32.0f, 1e-5f);  // largest 1/32 step not above x
    EXPECT_NEAR(px[2], y >= 1.0f - 1.0f / 128.0f ? 1.0f : y, 1e-3f);
    EXPECT_NEAR(px[3], c.depth, std::max(1e-3f, c.depth * 1e-6f));
  }
}

TEST(EffectPacking, NormalsRoundTripAndWorldPositionsComeBackFromDepth) {
  TIRVANE_REQUIRE_GL();
  struct Case {
    float nx, ny, nz;
  };
  const Case normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0.3f, -0.4f, 0.5f}, {-2, -2, 1}};
  const int n = static_cast<int>(std::size(normals));
  std::string text = "#define TIRVANE_APP 1\n#define DeferredShader true\n";
  IShaderFx::IncludeShaderHeader(ShaderResource::kParamsDef, text);
  IShaderFx::IncludeShaderHeader(ShaderResource::kDeferredHeader, text);
  text +=
      "uniform vec4 gCases[8];\nuniform vec3 gEye;\n"
      "#ifdef TIRVANE_VERTEX\nvoid vs() { gl_Position = gl_Vertex; }\n#endif\n"
      "#ifdef TIRVANE_FRAGMENT\nvoid ps() {\n vec4 c = gCases[int(gl_FragCoord.x)];\n"
      " vec2 a = PackNormal(c.xyz);\n vec3 back = UnPackNormal(a);\n"
      " vec3 dir;\n vec3 p = ReConstructWorldPos(c.xyz + gEye, gEye, 5.0, gMirrowRefMatrix, dir);\n"
      " gl_FragData[0] = vec4(a, 0.0, 0.0);\n gl_FragData[1] = vec4(back, 0.0);\n gl_FragData[2] = vec4(p, 0.0);\n}\n#endif\n"
      "technique T { pass p0 { vertex = vs; fragment = ps; } }\n";
  ref_pointer<TextEffect> fx = new TextEffect(text);
  ASSERT_GE(fx->CreateShader(), 0);
  std::vector<float> in;
  for (const Case& c : normals) in.insert(in.end(), {c.nx, c.ny, c.nz, 0.0f});
  fx->SetFloats("gCases", in.data(), static_cast<int>(in.size()));
  fx->SetVector("gEye", 1.0f, 2.0f, 3.0f, 0.0f);
  fx->SetVector("gViewPosWorld", 1.0f, 2.0f, 3.0f, 0.0f);
  FloatTarget target(n, 1, 3);
  target.DrawQuad(*fx);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const Case& c = normals[i];
    const float len = std::sqrt(c.nx * c.nx + c.ny * c.ny + c.nz * c.nz);
    const float nx = c.nx / len, ny = c.ny / len, nz = c.nz / len;
    const float theta = std::acos(nz);
    const float phi = (c.nx == 0 && c.ny == 0) ? 0.0f : std::atan2(ny, nx);
    // The driver's acos and sin are good to a few 1e-4.
    EXPECT_NEAR(target.Pixel(0, i, 0)[0], theta, 5e-4f);
    EXPECT_NEAR(target.Pixel(0, i, 0)[1], phi, 5e-4f);
    const float* back = target.Pixel(1, i, 0);
    EXPECT_NEAR(back[0], nx, 5e-4f);
    EXPECT_NEAR(back[1], ny, 5e-4f);
    EXPECT_NEAR(back[2], nz, 5e-4f);
    // eye + normalise(screen point - eye) * depth, the mirror matrix identity
    const float* p = target.Pixel(2, i, 0);
    EXPECT_NEAR(p[0], 1.0f + nx * 5.0f, 1e-4f);
    EXPECT_NEAR(p[1], 2.0f + ny * 5.0f, 1e-4f);
    EXPECT_NEAR(p[2], 3.0f + nz * 5.0f, 1e-4f);
  }
}

}  // namespace
