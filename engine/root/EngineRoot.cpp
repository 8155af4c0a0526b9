#include "api/EngineRoot.h"

#include <cstdio>
#include <mutex>

#include "api/IScene.h"
#include "api/ITextureThumbnails.h"
#include "api/IXContext.h"
#include "foundation/text/Encodings.h"
#include "foundation/core/MemManager.h"
#include "foundation/system/Settings.h"
#include "platform/Paths.h"
#include "scenegraph/images/TextureLoaders.h"

using namespace TirvaneEngineAPI;

// Engine factories ---------------------------------------------------------

namespace {

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

EngineFactories& FactoryRegistry() {
  static EngineFactories factories;
  return factories;
}

void ReportMissing(const char* what) { printf("%s is not built into this engine\n", what); }

}  // namespace

namespace TirvaneEngineAPI {

void RegisterEngineFactories(const std::function<void(EngineFactories&)>& edit) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  edit(FactoryRegistry());
}

EngineFactories RegisteredEngineFactories() {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  return FactoryRegistry();
}

std::string iTirvaneEngine::GetTirvaneRegValueString_S(std::string name, HWND owner) {
  return ::GetTirvaneRegValueString_S(name, owner);
}

}  // namespace TirvaneEngineAPI

// Construction -------------------------------------------------------------

CTirvaneEngine::Parts CTirvaneEngine::RegisteredParts() {
  Parts parts;
  parts.factories = RegisteredEngineFactories();
  parts.plugins = CPluginManager::RegisteredBuiltinFactories();
  parts.pluginFolder = GetModulePath() + "Plugins/";
  return parts;
}

CTirvaneEngine::CTirvaneEngine(HWND mainWindow, Parts parts)
    : m_hMainWindow(mainWindow), m_factories(std::move(parts.factories)) {
  CSettingsStore::Instance().SetMessageOwner(mainWindow);
  m_bCompability = CSettingsStore::Instance().GetCompabilityMode() != 0;
  if (parts.makeMemManager) m_pMemManager = std::make_unique<CMemManager>();
  if (m_factories.createXContext) m_pXContext = m_factories.createXContext(*this);
  if (!m_pXContext) ReportMissing("The rendering context");
  if (m_factories.createThumbnails) m_pThumbnails = m_factories.createThumbnails(*this);
  if (!m_pThumbnails) ReportMissing("The texture-thumbnail list");
  m_pPluginManager = std::make_unique<CPluginManager>(this, std::move(parts.plugins));
  m_pPluginManager->InitPlugins(parts.pluginFolder);
}

CTirvaneEngine::~CTirvaneEngine() {
  m_pPluginManager.reset();
  m_pThumbnails.reset();
  m_pXContext.reset();
  m_pMemManager.reset();
}

TirvaneEngineAPI::iTirvaneEngine* InitGlobalEngineObject(HWND mainWindow) {
  static CTirvaneEngine engine(mainWindow, CTirvaneEngine::RegisteredParts());
  return &engine;
}

// Factories and parts ------------------------------------------------------

IScene* CTirvaneEngine::CreateScene(UICallBack* ui) {
  if (!m_factories.createScene) {
    ReportMissing("The scene");
    return nullptr;
  }
  IScene* scene = m_factories.createScene(*this, ui);
  if (!scene) return nullptr;
  scene->AddObserverOnce(m_pPluginManager.get());
  if (m_pThumbnails) scene->AddObserverOnce(m_pThumbnails.get());
  return scene;
}

ISceneViewer* CTirvaneEngine::CreateSceneViewer(HWND window, UICallBack* ui) {
  if (!m_factories.createSceneViewer) {
    ReportMissing("The scene viewer");
    return nullptr;
  }
  return m_factories.createSceneViewer(*this, window, ui);
}

IBakeEngine* CTirvaneEngine::CreateBakeEngine(IScene* scene, UICallBack* ui) {
  if (!m_factories.createBakeEngine) {
    ReportMissing("The bake engine");
    return nullptr;
  }
  return m_factories.createBakeEngine(*this, scene, ui);
}

IXContext* CTirvaneEngine::GetXContext() {
  if (!m_pXContext) ReportMissing("The rendering context");
  return m_pXContext.get();
}

CMemManager* CTirvaneEngine::GetMemManager() {
  if (!m_pMemManager) printf("This engine root has no memory manager\n");
  return m_pMemManager.get();
}

// Settings -----------------------------------------------------------------

int CTirvaneEngine::GetRegInt(std::string name) { return CSettingsStore::Instance().GetRegInt(name); }

HRESULT CTirvaneEngine::SetRegInt(std::string name, int value) {
  return CSettingsStore::Instance().SetRegInt(name, value);
}

bool CTirvaneEngine::GetRegDword(std::string name, DWORD* out) {
  return CSettingsStore::Instance().GetRegDword(name, out);
}

HRESULT CTirvaneEngine::SetRegDword(std::string name, DWORD value) {
  return CSettingsStore::Instance().SetRegDword(name, value);
}

std::string CTirvaneEngine::GetRegString(std::string name) { return CSettingsStore::Instance().GetRegString(name); }

HRESULT CTirvaneEngine::SetRegString(std::string name, std::string value) {
  return CSettingsStore::Instance().SetRegString(name, value);
}

bool CTirvaneEngine::IsEnglish() { return CSettingsStore::Instance().IsEnglish(); }

int CTirvaneEngine::GetCompabilityMode() { return CSettingsStore::Instance().GetCompabilityMode(); }

// The flag follows the request even when the setting cannot be written.
HRESULT CTirvaneEngine::SetCompabilityMode(bool on) {
  m_bCompability = on;
  return CSettingsStore::Instance().SetCompabilityMode(on);
}

int CTirvaneEngine::GetImportDouble() { return CSettingsStore::Instance().GetImportDouble(); }

HRESULT CTirvaneEngine::SetImportDouble(int value) { return CSettingsStore::Instance().SetImportDouble(value); }

HRESULT CTirvaneEngine::SetFullScreenSetting(int width, int height) {
  return CSettingsStore::Instance().SetFullScreenSetting(width, height);
}

void CTirvaneEngine::GetFullScreenSetting(int* width, int* height) {
  CSettingsStore::Instance().GetFullScreenSetting(width, height);
}

// Texture thumbnails -------------------------------------------------------

ITextureThumbnails* CTirvaneEngine::Thumbnails(const char* operation) {
  if (!m_pThumbnails) printf("%s: the texture-thumbnail list is not built into this engine\n", operation);
  return m_pThumbnails.get();
}

void CTirvaneEngine::UpdateTexImgLists(IScene* scene, bool clear) {
  if (auto* t = Thumbnails("UpdateTexImgLists")) t->UpdateTexImgLists(scene, clear);
}

int CTirvaneEngine::GetTexImgCount() {
  auto* t = Thumbnails("GetTexImgCount");
  return t ? t->GetTexImgCount() : 0;
}

CBitMapRef* CTirvaneEngine::GetTexImgRef(int index) {
  auto* t = Thumbnails("GetTexImgRef");
  return t ? t->GetTexImgRef(index) : nullptr;
}

int CTirvaneEngine::FindTexImg(SGTextureImage* image) {
  auto* t = Thumbnails("FindTexImg");
  return t ? t->FindTexImg(image) : -1;
}

HBITMAP CTirvaneEngine::GetTexImgBitmap(int index) {
  auto* t = Thumbnails("GetTexImgBitmap");
  return t ? t->GetTexImgBitmap(index) : nullptr;
}

HBITMAP CTirvaneEngine::GetTexImgButtonBitmap(int index) {
  auto* t = Thumbnails("GetTexImgButtonBitmap");
  return t ? t->GetTexImgButtonBitmap(index) : nullptr;
}

// Pictures -----------------------------------------------------------------

void CTirvaneEngine::EncodeTextureMap(void** data, int* size, TextureMap* map, int imageType) {
  ::EncodeTextureMap(data, size, map, imageType);
}

void CTirvaneEngine::SaveTextureMap(std::string path, TextureMap* map, int imageType) {
  ::SaveTextureMap(path, map, imageType);
}

SGTextureImage* CTirvaneEngine::LoadTextureImage(std::string path, bool flag) {
  CMemManager* manager = GetMemManager();
  return manager ? LoadTextureImageFromFile(path, manager, flag) : nullptr;
}

SGTextureImage* CTirvaneEngine::LoadTextureImageFromBuffer(unsigned char* data, int size, std::string name,
                                                           bool limit) {
  CMemManager* manager = GetMemManager();
  if (manager == nullptr || size <= 0) return nullptr;
  return ::LoadTextureImageFromBuffer(data, static_cast<unsigned long>(size), name, manager, limit);
}

// Plug-in routing ----------------------------------------------------------

bool CTirvaneEngine::RouteCommand(WPARAM wParam, LPARAM lParam, ISceneViewer& viewer, IScene& scene) {
  return m_pPluginManager->RouteCommand(wParam, lParam, viewer, scene);
}

bool CTirvaneEngine::RouteWndCmd(UINT id, int code, void* extra, ISceneViewer& viewer, IScene& scene) {
  return m_pPluginManager->RouteWndCmd(id, code, extra, viewer, scene);
}

bool CTirvaneEngine::RouteMessage(MSG& msg, ISceneViewer& viewer, IScene& scene) {
  return m_pPluginManager->RouteMessage(msg, viewer, scene);
}

void CTirvaneEngine::UpdatePlugins(ISceneViewer& viewer, IScene& scene) { m_pPluginManager->Update(viewer, scene); }

std::string CTirvaneEngine::GetDataName(std::string name) { return ::GetDataName(name); }

// Web service --------------------------------------------------------------

WebServiceConfig CTirvaneEngine::GetWebServiceConfig() {
  WebServiceConfig config;
  config.host = GetRegString(SettingNames::kWebServiceHost);
  DWORD port = 0;
  if (GetRegDword(SettingNames::kWebServicePort, &port)) config.port = static_cast<int>(port);
  std::string path = GetRegString(SettingNames::kWebServicePath);
  if (!path.empty()) config.apiPath = path;
  return config;
}

HRESULT CTirvaneEngine::RemoteCall(std::string body, std::string& reply, std::string host, int port,
                                   std::string path, std::string verb) {
  return ::RemoteCall(body, reply, host, port, path, verb);
}

int CTirvaneEngine::GetUserLogin(std::string text) { return ::GetUserLogin(GetWebServiceConfig(), text); }

int CTirvaneEngine::GetUserSpaces(int userId) { return ::GetUserSpaces(GetWebServiceConfig(), userId); }

std::string CTirvaneEngine::GetUserDir(int userId) { return ::GetUserDir(GetWebServiceConfig(), userId); }

std::string CTirvaneEngine::GenCubeRequest(int userId, std::string description, std::string url, unsigned hotnum,
                                           unsigned imgSize) {
  return ::GenCubeRequest(GetWebServiceConfig(), userId, description, url, hotnum, imgSize);
}

std::string CTirvaneEngine::GetLoginCode(std::string text) { return ::GetLoginCode(text); }
