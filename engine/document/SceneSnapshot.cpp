// SceneData: the scene's thumbnail (the "SnapShot.jpg" entry of component
// files) and the export of one node as a component file.
//
// GL contract: the scene's rendering context is current; the snapshot
// leaves the framebuffer binding and the matrices as it found them.

#include <GL/glew.h>

#include <cstdlib>

#include "document/SceneData.h"
#include "document/SceneDataFileHost.h"
#include "document/files/SerializeKQVFile.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/DefferedEng/ShadowMapMan.h"
#include "render/FrameBufferObject.h"
#include "render/GLContext.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "scenegraph/images/TextureLoaders.h"

namespace {

constexpr int kSnapshotSide = 256;
constexpr int kJpegPicture = 3;

}  // namespace

HRESULT SceneData::RenderSnapshot(ISceneViewer*, std::vector<unsigned char>* buffer, int* size) {
  if (!buffer || !size) return E_FAIL;
  auto* context = dynamic_cast<CGLContext*>(m_pContext);
  if (!context || !context->IsCreated()) return E_FAIL;
  HRESULT result = E_FAIL;
  {
    CDeferredRenderer renderer(context, 0);
    ref_pointer<SGTextureImage> target =
        CreateFrameBufferTexture({GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, kSnapshotSide, kSnapshotSide);
    if (target) {
      // The thumbnail shows the camera kept in the scene's rendering
      // parameters, whichever viewer asks.
      IShaderState state(*this);
      state.SetViewport(0, 0, kSnapshotSide, kSnapshotSide);
      renderer.RenderToTexture(target.get(), state, *this);
      target->DownLoadToMem();
      void* data = nullptr;
      int bytes = 0;
      EncodeTextureMap(&data, &bytes, target->GetTextureMap(), kJpegPicture);
      if (data && bytes > 0) {
        const auto* first = static_cast<const unsigned char*>(data);
        buffer->assign(first, first + bytes);
        *size = bytes;
        result = 0;
      }
      std::free(data);
    }
  }
  return result;
}

HRESULT SceneData::ExportNodeAsComponent(std::string path, SGNode* node, ISceneViewer* viewer) {
  if (!node) return E_FAIL;
  // The component scene shares the node; what its preparation does to the
  // node's own parent link (a transformed node is put under a group of the
  // component scene) is undone when that scene goes.
  SGNode* parent = node->Parent();
  HRESULT result = E_FAIL;
  {
    ref_pointer<SceneData> component = new SceneData(m_pEngine, m_pCallback);
    component->m_Root = node;
    component->PrepareAfterLoad(false, false);
    // The copy builds its own page-parameter list.
    component->m_RenderingParam = m_RenderingParam;
    component->BuildGUIDMap();
    component->m_ShadowMapManager = m_ShadowMapManager;
    component->m_ShaderManager = m_ShaderManager;
    FileSerializer::SceneDataFileHost host(*component);
    FileSerializer::CSerializeKQVFile file(path, &host, m_pCallback, FileSerializer::kComponentFileLevel);
    result = file.SaveArchive(viewer) < 0 ? E_FAIL : 0;
  }
  node->Parent() = parent;
  return result;
}
