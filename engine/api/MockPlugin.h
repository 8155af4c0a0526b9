#pragma once
// A gmock plug-in for tests of code that drives plug-ins.

#include <gmock/gmock.h>

#include <string>

#include "api/Plugin.h"

namespace TirvaneEngineAPI {

class MockPlugin : public iPlugin {
 public:
  explicit MockPlugin(std::string ext = "") { ON_CALL(*this, GetFileExt()).WillByDefault(::testing::Return(ext)); }
  MOCK_METHOD(void, OnChange, (DWORD, IScene*), (override));
  MOCK_METHOD(void, OnSceneClear, (IScene*), (override));
  MOCK_METHOD(void, OnCreateRBMenuNoSel, (HMENU, ISceneViewer&, IScene&), (override));
  MOCK_METHOD(void, OnCreateRBMenuOnObjSel, (HMENU, ISceneViewer&, IScene&), (override));
  MOCK_METHOD(void, OnCreateRBMenuOnDirectSel, (HMENU, ISceneViewer&, IScene&), (override));
  MOCK_METHOD(void, DrawInfo, (ISceneViewer&, IScene&), (override));
  MOCK_METHOD(void, Update, (ISceneViewer&, IScene&), (override));
  MOCK_METHOD(void, DoRenderChannel, (IScene&, IShaderState&, bool), (override));
  MOCK_METHOD(void, DoRender, (IScene&, IShaderState&, bool), (override));
  MOCK_METHOD(void, DoRenderFast, (IScene&, IShaderState&, bool), (override));
  MOCK_METHOD(void, DoRenderDepth, (IScene&, IShaderState&, bool), (override));
  MOCK_METHOD(bool, RouteCommand, (WPARAM, LPARAM, ISceneViewer&, IScene&), (override));
  MOCK_METHOD(bool, RouteWndCmd, (UINT, int, void*, ISceneViewer&, IScene&), (override));
  MOCK_METHOD(bool, RouteMessage, (MSG&, ISceneViewer&, IScene&), (override));
  MOCK_METHOD(void, OnRegistSerializer, (IScene*), (override));
  MOCK_METHOD(void, OnRegistObjMan, (IScene*), (override));
  MOCK_METHOD(void, OnRegistPicker, (ISceneViewer&), (override));
  MOCK_METHOD(std::string, GetFileExt, (), (override));
  MOCK_METHOD(ref_pointer<SGNode>, LoadFile, (std::string, UICallBack*, IScene*), (override));
  MOCK_METHOD(HRESULT, SaveFile, (IScene&, std::string), (override));
};

}  // namespace TirvaneEngineAPI
