#pragma once
// One pass of the deferred chain, run by the effects processor.
//
// The two predicates choose the passes of each run mode: a whole frame runs
// every pass; the tile prepass runs the passes that run in every tile or
// need the whole image; a tile runs those that run in every tile or do not
// need the whole image.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "foundation/core/Refobj.h"

namespace TirvaneEngineAPI {
class IScene;
}
class CEffectsProcessor;

class CSubProcessor : public Refobj {
 public:
  // eye 1: the passes of the stereo image that ends in target 142, drawn
  // for the render state's second eye; 0 otherwise.
  explicit CSubProcessor(uint8_t eye = 0) : m_Eye(eye) {}
  ~CSubProcessor() override = default;

  virtual void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) = 0;
  virtual bool RunsInEveryTile() const { return false; }
  virtual bool NeedsWholeImage() const = 0;
  // The class name and the target ids the pass reads and writes, in the
  // order of its constructor ("CTransMapGen 168 165").
  virtual std::string Describe() const = 0;

  uint8_t GetEye() const { return m_Eye; }

 protected:
  uint8_t m_Eye;
};

// "Name a b c" from a name and ids.
std::string DescribePass(const char* name, std::initializer_list<int> ids);
