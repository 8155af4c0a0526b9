// The extension matcher, the support test over recorded driver answers, and
// the record made from the real headless driver.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstring>
#include <functional>
#include <string>

#include "GlTestContext.h"
#include "render/GLContext.h"
#include "render/HWCapability.h"

namespace {

TEST(ExtensionInList, MatchesWholeWordsOnly) {
  struct Case {
    const char* list;
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"GL_EXT_framebuffer_object", "GL_EXT_framebuffer_object", true},
      {"GL_A GL_EXT_framebuffer_object GL_B", "GL_EXT_framebuffer_object", true},
      {"GL_A GL_EXT_framebuffer_object", "GL_EXT_framebuffer_object", true},
      {"GL_EXT_framebuffer_object_blit", "GL_EXT_framebuffer_object", false},
      {"XGL_EXT_framebuffer_object", "GL_EXT_framebuffer_object", false},
      // A prefix hit first, the whole word later in the list.
      {"GL_EXT_framebuffer_objectX GL_EXT_framebuffer_object", "GL_EXT_framebuffer_object", true},
      {"GL_EXT_framebuffer_object", "GL_EXT_framebuffer", false},
      {"GL_A GL_B", "", false},
      {nullptr, "GL_A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionInList(c.list, c.name), c.expected) << (c.list ? c.list : "(null)") << " / " << c.name;
  }
}

DriverFacts FullDriver() {
  DriverFacts facts;
  facts.glExtensions =
      "GL_EXT_framebuffer_object GL_ARB_shading_language_100 GL_ARB_texture_float GL_ARB_color_buffer_float "
      "GL_EXT_framebuffer_multisample GL_EXT_framebuffer_blit GL_EXT_packed_depth_stencil "
      "GL_ARB_vertex_buffer_object GL_SGIS_generate_mipmap";
  facts.maxSamples = 4;
  facts.maxRenderbufferSize = 8192;
  facts.maxColorAttachments = 8;
  facts.vendor = "Mesa";
  return facts;
}

TEST(HWCapability, SupportTestOverDriverAnswers) {
  struct Case {
    const char* what;
    void (*change)(DriverFacts&);
    bool supported;
  };
  const Case cases[] = {
      {"every extension, 4 samples", [](DriverFacts&) {}, true},
      {"every extension, 2 samples", [](DriverFacts& f) { f.maxSamples = 2; }, false},
      {"framebuffer objects only as a prefix",
       [](DriverFacts& f) {
         f.glExtensions.replace(f.glExtensions.find("GL_EXT_framebuffer_object"), 25, "GL_EXT_framebuffer_objectX");
       },
       false},
      {"no float textures",
       [](DriverFacts& f) { f.glExtensions.replace(f.glExtensions.find("GL_ARB_texture_float"), 20, "GL_X"); },
       false},
      {"no buffer objects (not part of the test)",
       [](DriverFacts& f) { f.glExtensions.replace(f.glExtensions.find("GL_ARB_vertex_buffer_object"), 27, "GL_X"); },
       true},
  };
  for (const Case& c : cases) {
    DriverFacts facts = FullDriver();
    c.change(facts);
    CHWCapability capability;
    capability.InitFrom(facts);
    EXPECT_EQ(capability.bSupported(), c.supported) << c.what;
  }
}

TEST(HWCapability, RecordsLimitsOnlyWithFramebufferObjects) {
  CHWCapability with;
  with.InitFrom(FullDriver());
  EXPECT_EQ(with.m_MaxRenderbufferSize, 8192);
  EXPECT_EQ(with.m_MaxColorAttachments, 8);
  EXPECT_TRUE(with.m_bMultisampledRenderPath);
  DriverFacts facts = FullDriver();
  facts.glExtensions = "GL_ARB_shading_language_100";
  CHWCapability without;
  without.InitFrom(facts);
  EXPECT_EQ(without.m_MaxRenderbufferSize, 0);
  EXPECT_FALSE(without.m_bRenderPath1);
  EXPECT_FALSE(without.m_bMultisampledRenderPath);
}

TEST(HWCapability, IntelOnlyForTheExactVendorString) {
  for (const auto& [vendor, intel] : {std::pair{"Intel", true}, std::pair{"Intel Open Source Technology Center", false},
                                      std::pair{"intel", false}, std::pair{"Mesa", false}}) {
    DriverFacts facts = FullDriver();
    facts.vendor = vendor;
    CHWCapability capability;
    capability.InitFrom(facts);
    EXPECT_EQ(capability.IsIntel(), intel) << vendor;
  }
}

TEST(HWCapability, SoftwareRasterisersAreKnownByTheirRendererString) {
  for (const auto& [renderer, software] :
       {std::pair{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, std::pair{"softpipe", true},
        std::pair{"Software Rasterizer", true}, std::pair{"Mesa swrast", true},
        std::pair{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false}, std::pair{"AMD Radeon RX 6600 (radeonsi)", false},
        std::pair{"", false}}) {
    DriverFacts facts = FullDriver();
    facts.renderer = renderer;
    CHWCapability capability;
    capability.InitFrom(facts);
    EXPECT_EQ(capability.IsSoftwareRasteriser(), software) << renderer;
  }
}

// Anisotropic filtering only on a device that has it and is no software
// rasteriser (whose threads could sample without end).
TEST(HWCapability, AnisotropicFilteringOnlyWhereTheDeviceIsHardware) {
  struct Case {
    const char* renderer;
    bool extension;
    bool expected;
  };
  for (const Case& c : {Case{"AMD Radeon RX 6600 (radeonsi)", true, true}, Case{"AMD Radeon RX 6600 (radeonsi)", false, false},
                        Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true, false}, Case{"softpipe", true, false}}) {
    DriverFacts facts = FullDriver();
    facts.renderer = c.renderer;
    if (c.extension) facts.glExtensions += " GL_EXT_texture_filter_anisotropic";
    CHWCapability capability;
    capability.InitFrom(facts);
    EXPECT_EQ(capability.m_bAnisotropicFiltering != 0, c.expected) << c.renderer << " " << c.extension;
  }
}

TEST(HWCapability, TheDeferredFrameNamesTheFirstThingTheDriverLacks) {
  auto without = [](const char* name) {
    return [name](DriverFacts& f) {
      const size_t at = f.glExtensions.find(name);
      if (at != std::string::npos) f.glExtensions.replace(at, std::strlen(name), "GL_X");
    };
  };
  struct Case {
    const char* what;
    std::function<void(DriverFacts&)> change;
    const char* missing;
  };
  const Case cases[] = {
      {"everything", [](DriverFacts&) {}, ""},
      {"core framebuffer objects instead of the two extensions",
       [&](DriverFacts& f) {
         without("GL_EXT_packed_depth_stencil")(f);
         f.glExtensions += " GL_ARB_framebuffer_object";
       },
       ""},
      {"no packed depth-stencil", without("GL_EXT_packed_depth_stencil"),
       "framebuffer objects with a depth-stencil buffer"},
      {"no float textures", without("GL_ARB_texture_float"), "float textures"},
      {"no shading language", without("GL_ARB_shading_language_100"), "the shading language"},
      {"no compare mode", without("GL_ARB_shadow"), "depth textures with compare mode"},
      {"three draw buffers", [](DriverFacts& f) { f.maxDrawBuffers = 3; }, "four colour attachments drawn at once"},
      {"two colour attachments", [](DriverFacts& f) { f.maxColorAttachments = 2; },
       "four colour attachments drawn at once"},
  };
  for (const Case& c : cases) {
    DriverFacts facts = FullDriver();
    facts.glExtensions += " GL_ARB_depth_texture GL_ARB_shadow";
    facts.maxDrawBuffers = 8;
    c.change(facts);
    EXPECT_EQ(MissingForDeferredFrame(facts), c.missing) << c.what;
  }
}

TEST(HWCapability, NothingIsSupportedBeforeInit) {
  CHWCapability capability;
  EXPECT_FALSE(capability.bSupported());
  EXPECT_FALSE(capability.IsIntel());
}

TEST(HWCapability, HeadlessDriverAnswersFromItsExtensionString) {
  TIRVANE_REQUIRE_GL();
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  ASSERT_NE(extensions, nullptr);
  CHWCapability capability;
  capability.Init("");
  EXPECT_EQ(capability.m_bFrameBufferObject, ExtensionInList(extensions, "GL_EXT_framebuffer_object"));
  EXPECT_EQ(capability.m_bTextureFloat, ExtensionInList(extensions, "GL_ARB_texture_float"));
  EXPECT_EQ(capability.m_bBufferObjects, ExtensionInList(extensions, "GL_ARB_vertex_buffer_object"));
  EXPECT_EQ(capability.m_bPackedDepthStencil, ExtensionInList(extensions, "GL_EXT_packed_depth_stencil"));
  EXPECT_EQ(IsGLExtensionSupported("GL_EXT_framebuffer_blit"), ExtensionInList(extensions, "GL_EXT_framebuffer_blit"));
  EXPECT_EQ(IsGLExtensionSupported(""), 0);
  EXPECT_EQ(capability.m_Vendor, reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
  EXPECT_GT(capability.m_MaxColorAttachments, 0);
  // Mesa's software renderer is what every test and every machine without a
  // GPU draws with: it passes the device check.
  EXPECT_TRUE(capability.bSupported()) << capability.m_Renderer << ", " << capability.m_MaxSamples << " samples";
  // ... and it draws the deferred frame.
  EXPECT_EQ(MissingForDeferredFrame(ReadDriverFacts("")), "");
}

}  // namespace
