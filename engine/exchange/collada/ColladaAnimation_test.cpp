// Skin controllers and animations in the document model: what the reader
// keeps of them, and that a broken one keeps its fault without refusing
// the document (the scene import does not read skins).

#include "exchange/collada/ColladaAnimation.h"

#include <gtest/gtest.h>

#include "exchange/characters/CharacterTestFixture.h"
#include "exchange/collada/ColladaReader.h"

namespace {

TEST(ColladaSkins, TheReaderKeepsSkinsSamplersAndChannels) {
  const std::string text = CharacterFixture::WriteDae(CharacterFixture::WalkingCharacter());
  Collada::Document doc;
  std::string error;
  ASSERT_TRUE(Collada::ReadBuffer(text.data(), text.size(), doc, error)) << error;
  ASSERT_EQ(doc.controllers.size(), 2u);
  const Collada::Controller* body = doc.FindController("body-skin");
  ASSERT_TRUE(body && body->isSkin);
  EXPECT_EQ(body->fault, "");
  EXPECT_EQ(body->skin.source, "body-mesh");
  EXPECT_EQ(body->skin.jointNames.size(), 5u);
  EXPECT_EQ(body->skin.inverseBindMatrices.size(), 5u);
  ASSERT_EQ(body->skin.influences.size(), 40u);
  EXPECT_EQ(body->skin.influences[8].front().joint, 1) << "the left leg's box";
  EXPECT_TRUE(doc.hasAnimationLibrary);
  ASSERT_EQ(doc.animations.size(), 5u);
  const Collada::Animation& legs = doc.animations[1];
  ASSERT_EQ(legs.channels.size(), 1u);
  EXPECT_EQ(legs.channels[0].targetNode, "legL");
  EXPECT_EQ(legs.channels[0].targetSid, "transform");
  const Collada::Sampler* s = legs.FindSampler(legs.channels[0].sampler);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->input.size(), 5u);
  EXPECT_EQ(s->outputStride, 16u);
  EXPECT_EQ(s->output.size(), 80u);
  EXPECT_EQ(s->interpolation.front(), "LINEAR");
  // COLLADA's rows are the engine's columns: the translation of the first
  // key's matrix lands in elements 12 to 14.
  const MATH_LIB::Matrixd m = Collada::MatrixFromCollada(&s->output[0]);
  EXPECT_FLOAT_EQ(m.ptr()[12], 0.12f);
}

TEST(ColladaSkins, ABrokenSkinKeepsItsFaultAndTheDocumentStillReads) {
  std::string text = CharacterFixture::WriteDae(CharacterFixture::TwoBoneArm());
  text.replace(text.find("<v>0 0 1 1 "), 11, "<v>0 0 1 7 ");
  Collada::Document doc;
  std::string error;
  ASSERT_TRUE(Collada::ReadBuffer(text.data(), text.size(), doc, error)) << error;
  ASSERT_EQ(doc.controllers.size(), 1u);
  EXPECT_NE(doc.controllers[0].fault.find("weight index 7"), std::string::npos) << doc.controllers[0].fault;
  EXPECT_FALSE(doc.controllers[0].isSkin);
  EXPECT_EQ(doc.geometries.size(), 1u) << "the rest of the document is there";
}

}  // namespace
