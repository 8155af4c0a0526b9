// The lightmap assignment computed by a remote bake service. Nothing in the
// system calls it; a caller hands it the transport. Every count and index of
// the reply is checked before the assignment is taken.

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>
#include <vector>

#include "foundation/text/Encodings.h"
#include "foundation/system/Timer.h"
#include "lightmap/input/InputStageLM.h"

namespace RavelPipeline {

namespace {

std::string RequestDocument(const AssignRecord* records, int count, float maxArea) {
  const int bytes = count * static_cast<int>(sizeof(AssignRecord));
  pugi::xml_document doc;
  pugi::xml_node input = doc.append_child("AssignComputeInput");
  char text[64];
  std::snprintf(text, sizeof(text), "%d", bytes);
  input.append_attribute("InputDataSize") = text;
  std::snprintf(text, sizeof(text), "%f", maxArea);
  input.append_attribute("fMaxAreaPerLightmap") = text;
  std::snprintf(text, sizeof(text), "%d", count);
  input.append_attribute("TotlModelNum") = text;
  input.append_child(pugi::node_pcdata).set_value(Base64Encode(records, static_cast<size_t>(bytes)).c_str());
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

// Every record in exactly one lightmap.
bool PlacesEachRecordOnce(const AssignList& list, int count) {
  std::vector<char> seen(static_cast<size_t>(count), 0);
  int placed = 0;
  for (const auto& d : list) {
    for (int32_t k = 0; k < d->m_count; ++k) {
      const int32_t index = d->m_pIndices[k];
      if (index < 0 || index >= count || seen[index]) return false;
      seen[index] = 1;
      ++placed;
    }
  }
  return placed == count;
}

}  // namespace

int ComputeAssignRemote(const AssignRecord* records, int count, float maxArea, AssignList& out,
                        const std::string& user, const RemoteXmlCall& call) {
  CTimeCounter timer("ComputeAssignRemote");
  out.clear();
  if (!call || records == nullptr || count <= 0) return E_FAIL;
  std::string reply;
  const int sent = call(RequestDocument(records, count, maxArea), reply, user);
  if (sent < 0) return sent;
  pugi::xml_document doc;
  if (!doc.load_string(reply.c_str())) return kRemoteAssignMismatch;
  const pugi::xml_node answer = doc.first_child();
  const std::string text = answer.text().as_string();
  // Base64 holds 3 bytes in 4 characters; the reply's own size is not trusted
  // for the allocation.
  std::vector<char> bytes(text.size() / 4 * 3 + 3);
  int length = static_cast<int>(bytes.size());
  if (!Base64Decode(text.c_str(), static_cast<int>(text.size()), bytes.data(), &length)) return kRemoteAssignMismatch;
  AssignList received;
  BufferToRetDownloads(received, static_cast<size_t>(length), reinterpret_cast<const unsigned char*>(bytes.data()));
  const int maps = answer.attribute("NumMaps").as_int(0);
  const int size = answer.attribute("OutDataSize").as_int(0);
  if (static_cast<int>(received.size()) != maps || length != size || !PlacesEachRecordOnce(received, count))
    return kRemoteAssignMismatch;
  out.swap(received);
  return 0;
}

}  // namespace RavelPipeline
