#pragma once
// COLLADALoader: turns a COLLADA document holding a skinned, skeleton-
// animated character into a new CCallodaMesh.
//
// It reads the visual scene (the skeleton may sit in library_nodes, reached
// through instance_node), the skin controllers with their bind data and
// weights (several skins may share one skeleton), the mesh geometries
// (triangulated, welded per polygon set), common-profile materials with
// their diffuse texture, and the matrix animations of the joints. A Y-up or
// X-up document is turned to the engine's Z up; the unit is not applied.
//
// A document that breaks the subset is refused whole: the character comes
// back empty and GetError names the file and the reason (a skin joint that
// no joint node answers, a weight index past its array, a node that
// instances itself, a skin with more joints than the effects' palette that
// its vertices use).
//
// Threads: UI thread; the welding runs on the OpenMP team.

#include <string>

#include "exchange/characters/CallodaMesh.h"
#include "foundation/core/Refobj.h"

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}

class COLLADALoader : public Refobj {
 public:
  // engine loads the textures; null loads none.
  explicit COLLADALoader(TirvaneEngineAPI::iTirvaneEngine* engine) : m_engine(engine) {}

  // A new character, never null: empty when the document was refused.
  ref_pointer<CCallodaMesh> Load(const std::string& path);
  // Why the last Load refused the document ("" after a success).
  const std::string& GetError() const { return m_error; }
  // What the last Load left out without refusing (animations of transforms
  // other than matrices, for example), one line each.
  const std::string& GetNotes() const { return m_notes; }

 private:
  TirvaneEngineAPI::iTirvaneEngine* m_engine;
  std::string m_error;
  std::string m_notes;
};
