// Gives the characters' scene-file blocks (engine/exchange, a lower room)
// the block of a path track, so that a character's track is saved with it.

#include "document/datablocks/SerializeBlockAnimation.h"
#include "exchange/characters/CallodaMeshBlocks.h"

namespace {

const bool g_installed = [] {
  SetCharacterTrackBlockMaker([](ANITRACK::CAniTrack& track) -> FileSerializer::CSerializeBlock* {
    return new FileSerializer::CSerializeBlockAniTrack(track);
  });
  return true;
}();

}  // namespace
