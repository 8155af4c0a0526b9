#pragma once
// CTirvaneEngine: the engine root behind iTirvaneEngine. It owns, in the
// order they are built, the memory manager, the rendering context, the
// texture-thumbnail list and the plug-in manager, and is destroyed in the
// reverse order (the page folder goes last).
//
// Parts made by later subsystems come through EngineFactories; while one is
// missing, the operations that need it print a diagnostic and fail (null,
// E_FAIL or an empty answer). The body is in engine/root, above every
// subsystem it builds.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "api/EngineFactories.h"
#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "foundation/system/WebService.h"

// Settings of the web service; its host is never built in.
namespace SettingNames {
inline constexpr const char* kWebServiceHost = "WebServiceHost";
inline constexpr const char* kWebServicePort = "WebServicePort";
inline constexpr const char* kWebServicePath = "WebServicePath";
}  // namespace SettingNames

class CTirvaneEngine : public TirvaneEngineAPI::iTirvaneEngine {
 public:
  struct Parts {
    // False leaves the root without a memory manager (tests of the other
    // parts in a process whose manager belongs to someone else).
    bool makeMemManager = true;
    TirvaneEngineAPI::EngineFactories factories;
    std::vector<TirvaneEngineAPI::CPluginManager::BuiltinFactory> plugins;
    // The program's "Plugins" folder; its files are only counted.
    std::string pluginFolder;
  };
  // The registered factories and built-in plug-ins, and the "Plugins" folder
  // beside the program.
  static Parts RegisteredParts();

  CTirvaneEngine(HWND mainWindow, Parts parts);
  ~CTirvaneEngine() override;
  CTirvaneEngine(const CTirvaneEngine&) = delete;
  CTirvaneEngine& operator=(const CTirvaneEngine&) = delete;

  TirvaneEngineAPI::IScene* CreateScene(UICallBack* ui) override;
  TirvaneEngineAPI::ISceneViewer* CreateSceneViewer(HWND window, UICallBack* ui) override;
  TirvaneEngineAPI::IBakeEngine* CreateBakeEngine(TirvaneEngineAPI::IScene* scene, UICallBack* ui) override;

  TirvaneEngineAPI::IXContext* GetXContext() override;
  TirvaneEngineAPI::CPluginManager* GetPluginManager() override { return m_pPluginManager.get(); }
  CMemManager* GetMemManager() override;
  HWND GetMainWindow() override { return m_hMainWindow; }

  int GetRegInt(std::string name) override;
  HRESULT SetRegInt(std::string name, int value) override;
  bool GetRegDword(std::string name, DWORD* out) override;
  HRESULT SetRegDword(std::string name, DWORD value) override;
  std::string GetRegString(std::string name) override;
  HRESULT SetRegString(std::string name, std::string value) override;
  bool IsEnglish() override;
  int GetCompabilityMode() override;
  HRESULT SetCompabilityMode(bool on) override;
  bool GetCompabilityFlag() override { return m_bCompability.load(); }
  int GetImportDouble() override;
  HRESULT SetImportDouble(int value) override;
  HRESULT SetFullScreenSetting(int width, int height) override;
  void GetFullScreenSetting(int* width, int* height) override;

  void UpdateTexImgLists(TirvaneEngineAPI::IScene* scene, bool clear) override;
  int GetTexImgCount() override;
  CBitMapRef* GetTexImgRef(int index) override;
  int FindTexImg(SGTextureImage* image) override;
  HBITMAP GetTexImgBitmap(int index) override;
  HBITMAP GetTexImgButtonBitmap(int index) override;

  void EncodeTextureMap(void** data, int* size, TextureMap* map, int imageType) override;
  void SaveTextureMap(std::string path, TextureMap* map, int imageType) override;
  SGTextureImage* LoadTextureImage(std::string path, bool flag) override;
  SGTextureImage* LoadTextureImageFromBuffer(unsigned char* data, int size, std::string name, bool limit) override;

  bool RouteCommand(WPARAM wParam, LPARAM lParam, TirvaneEngineAPI::ISceneViewer& viewer,
                    TirvaneEngineAPI::IScene& scene) override;
  bool RouteWndCmd(UINT id, int code, void* extra, TirvaneEngineAPI::ISceneViewer& viewer,
                   TirvaneEngineAPI::IScene& scene) override;
  bool RouteMessage(MSG& msg, TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::IScene& scene) override;
  void UpdatePlugins(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::IScene& scene) override;

  std::string GetDataName(std::string name) override;

  HRESULT RemoteCall(std::string body, std::string& reply, std::string host, int port, std::string path,
                     std::string verb) override;
  int GetUserLogin(std::string text) override;
  int GetUserSpaces(int userId) override;
  std::string GetUserDir(int userId) override;
  std::string GenCubeRequest(int userId, std::string description, std::string url, unsigned hotnum,
                             unsigned imgSize) override;
  std::string GetLoginCode(std::string text) override;

  // The web service as the settings describe it.
  WebServiceConfig GetWebServiceConfig();

 private:
  TirvaneEngineAPI::ITextureThumbnails* Thumbnails(const char* operation);

  HWND m_hMainWindow;
  TirvaneEngineAPI::EngineFactories m_factories;
  std::atomic<bool> m_bCompability{false};
  // Built in this order, destroyed in the reverse one.
  std::unique_ptr<CMemManager> m_pMemManager;
  std::unique_ptr<TirvaneEngineAPI::IXContext> m_pXContext;
  std::unique_ptr<TirvaneEngineAPI::ITextureThumbnails> m_pThumbnails;
  std::unique_ptr<TirvaneEngineAPI::CPluginManager> m_pPluginManager;
};
