#pragma once
// The engine root as the programs see it: the one object InitGlobalEngineObject
// returns. It creates scenes, viewers and bake engines, hands out the
// rendering context, the plug-in manager and the memory manager, reads and
// writes the settings, keeps the texture-thumbnail list, routes commands and
// messages to the plug-ins and talks to the web service.
//
// Sections: factories; parts; settings; texture thumbnails; plug-in routing;
// names; web service.
//
// Slot order is the order of this header; every deliverable is built from it.
// Threads: UI thread, except the web-service calls (any thread).

#include <string>

#include "platform/WinTypes.h"

class CMemManager;
class UICallBack;
class SGTextureImage;
class TextureMap;
struct CBitMapRef;

namespace TirvaneEngineAPI {

class IScene;
class ISceneViewer;
class IBakeEngine;
class IXContext;
class CPluginManager;

class iTirvaneEngine {
 public:
  virtual ~iTirvaneEngine() = default;

  // Factories. The caller takes the new object into a ref_pointer. Null,
  // with a diagnostic, when the subsystem that makes the object is not built
  // into the engine.
  virtual IScene* CreateScene(UICallBack* ui) = 0;
  virtual ISceneViewer* CreateSceneViewer(HWND window, UICallBack* ui) = 0;
  virtual IBakeEngine* CreateBakeEngine(IScene* scene, UICallBack* ui) = 0;

  // Parts, owned by the root for the process's life.
  virtual IXContext* GetXContext() = 0;
  virtual CPluginManager* GetPluginManager() = 0;
  virtual CMemManager* GetMemManager() = 0;
  // The main window handed to InitGlobalEngineObject; it owns the engine's
  // message boxes.
  virtual HWND GetMainWindow() = 0;

  // Settings (see CSettingsStore for the missing-value rules).
  virtual int GetRegInt(std::string name) = 0;
  virtual HRESULT SetRegInt(std::string name, int value) = 0;
  virtual bool GetRegDword(std::string name, DWORD* out) = 0;
  virtual HRESULT SetRegDword(std::string name, DWORD value) = 0;
  virtual std::string GetRegString(std::string name) = 0;
  virtual HRESULT SetRegString(std::string name, std::string value) = 0;
  // For callers without an engine object.
  static std::string GetTirvaneRegValueString_S(std::string name, HWND owner);
  virtual bool IsEnglish() = 0;
  virtual int GetCompabilityMode() = 0;
  // Writes "CompabilityMode" and sets the engine-wide compatibility flag.
  virtual HRESULT SetCompabilityMode(bool on) = 0;
  // The engine-wide compatibility flag: viewers draw with the simple path.
  virtual bool GetCompabilityFlag() = 0;
  virtual int GetImportDouble() = 0;
  virtual HRESULT SetImportDouble(int value) = 0;
  virtual HRESULT SetFullScreenSetting(int width, int height) = 0;
  virtual void GetFullScreenSetting(int* width, int* height) = 0;

  // Texture thumbnails (see ITextureThumbnails); without a thumbnail list
  // they report an empty list.
  virtual void UpdateTexImgLists(IScene* scene, bool clear) = 0;
  virtual int GetTexImgCount() = 0;
  virtual CBitMapRef* GetTexImgRef(int index) = 0;
  virtual int FindTexImg(SGTextureImage* image) = 0;
  virtual HBITMAP GetTexImgBitmap(int index) = 0;
  virtual HBITMAP GetTexImgButtonBitmap(int index) = 0;

  // Pictures (image types 1 BMP, 2 GIF, 3 JPEG, 4 PNG, 5 ICO, 7 TGA).
  // The map as a picture of the type (3 or 4) in a new buffer that the
  // caller frees with free(); data and size untouched on failure.
  virtual void EncodeTextureMap(void** data, int* size, TextureMap* map, int imageType) = 0;
  // The map written to path as a picture of the type; nothing reported.
  virtual void SaveTextureMap(std::string path, TextureMap* map, int imageType) = 0;
  // A new texture (count 0) from a picture file, named by the path, pixels
  // paged by the memory manager; flag limits each side to 1024. Null when
  // the file cannot be read or decoded.
  virtual SGTextureImage* LoadTextureImage(std::string path, bool flag) = 0;
  // The same from a picture in memory; null when it cannot be decoded or is
  // less than 2 pixels wide or high.
  virtual SGTextureImage* LoadTextureImageFromBuffer(unsigned char* data, int size, std::string name,
                                                     bool limit) = 0;

  // Plug-in routing through the plug-in manager.
  virtual bool RouteCommand(WPARAM wParam, LPARAM lParam, ISceneViewer& viewer, IScene& scene) = 0;
  virtual bool RouteWndCmd(UINT id, int code, void* extra, ISceneViewer& viewer, IScene& scene) = 0;
  virtual bool RouteMessage(MSG& msg, ISceneViewer& viewer, IScene& scene) = 0;
  virtual void UpdatePlugins(ISceneViewer& viewer, IScene& scene) = 0;

  // name + "_Dm", or the MD5 text of a name longer than 127 characters + "_Dm".
  virtual std::string GetDataName(std::string name) = 0;

  // Web service. RemoteCall reaches any server; the gallery calls use the
  // host, port and folder of the settings "WebServiceHost",
  // "WebServicePort" and "WebServicePath" and fail while no host is set.
  virtual HRESULT RemoteCall(std::string body, std::string& reply, std::string host, int port,
                             std::string path, std::string verb) = 0;
  virtual int GetUserLogin(std::string text) = 0;
  virtual int GetUserSpaces(int userId) = 0;
  virtual std::string GetUserDir(int userId) = 0;
  virtual std::string GenCubeRequest(int userId, std::string description, std::string url,
                                     unsigned hotnum, unsigned imgSize) = 0;
  virtual std::string GetLoginCode(std::string text) = 0;
};

}  // namespace TirvaneEngineAPI

// Builds the engine root on the first call (memory manager, rendering
// context, texture-thumbnail list, plug-in manager, in that order) and returns
// it on every call; the window of the first call owns the engine's message
// boxes. The caller never releases the root; it ends with the process.
TirvaneEngineAPI::iTirvaneEngine* InitGlobalEngineObject(HWND mainWindow);
