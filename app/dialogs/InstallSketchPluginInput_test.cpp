// The exporter plug-in's installer page in the program, driven with real X
// input (xdotool): the ribbon's "Setting" opens the settings window, a click
// on "SU Plugins" in its page list shows the installer, the folder of the
// modelling program is typed into the version 7 box and "Install SU7 Plugin"
// copies the plug-in into its Plugins folder with the success message;
// "Install SU8 Plugin" with an empty box asks to browse first.

#include <gtest/gtest.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>

#include <filesystem>

#include "api/iTirvaneEngine.h"
#include "app/ProgramTestFixture.h"
#include "app/dialogs/InstallSketchPlugin.h"
#include "app/dialogs/SettingSheet.h"
#include "foundation/system/Settings.h"

namespace {

class InstallSketchPluginInputTest : public ProgramTestFixture {
 protected:
  InstallSketchPluginInputTest() : ProgramTestFixture("plugin-installer-input") {}
  std::vector<std::string> Texts(const testing_support::MessageBoxRecorder& boxes) {
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    return texts;
  }
};

TEST_F(InstallSketchPluginInputTest, TheTypedFolderGetsThePlugin) {
  const std::string install = dir + "install/";
  const std::string plugin = install + kExporterPluginFolder + "/";
  const std::string program = dir + "su7/";
  std::filesystem::create_directories(plugin + "Win32API");
  std::filesystem::create_directories(program);
  for (const char* name : {kExporterScript, kExporterIcon, kWin32ApiLibrary, "Win32API/api.rb"}) {
    ASSERT_TRUE(testing_support::WriteFileBytes(plugin + name, std::string("part ") + name));
  }
  ASSERT_EQ(app->GetEngine()->SetRegString(SettingNames::kInstallDir, install), 0);

  ASSERT_TRUE(ClickRibbonButton(Cmd::kOptions, [this] {
    return frame->GetSettingSheet() && frame->GetSettingSheet()->IsShownOnScreen();
  }));
  CSettingPropertySheet* sheet = frame->GetSettingSheet();
  CInstallSKetchPluginDlg* page = sheet->PluginPage();
  EXPECT_EQ(page->InstallFolder(), install);
  auto* book = dynamic_cast<wxListbook*>(sheet->GetBookCtrl());
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->GetPageText(0), "SU Plugins");
  wxRect item;
  ASSERT_TRUE(book->GetListView()->GetItemRect(0, item));
  item.SetPosition(book->GetListView()->ClientToScreen(item.GetPosition()));
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(item)), [page] { return page->IsShownOnScreen(); }));

  testing_support::MessageBoxRecorder boxes(IDOK);
  std::vector<std::string> chain =
      xdotool_input::ClickAt(xdotool_input::Centre(page->FindWindow(CInstallSKetchPluginDlg::kFolder7)->GetScreenRect()));
  const std::vector<std::string> typed = xdotool_input::TypeKeys(program);
  chain.insert(chain.end(), typed.begin(), typed.end());
  const wxPoint install7 = xdotool_input::Centre(page->FindWindow(CInstallSKetchPluginDlg::kInstall7)->GetScreenRect());
  chain.insert(chain.end(), {"sleep", "0.5", "mousemove", "--sync", std::to_string(install7.x),
                             std::to_string(install7.y), "click", "1"});
  ASSERT_TRUE(Drive(chain, [&] { return boxes.Count() > 0; })) << page->Folder(7);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Install successfully, please restart sketchup."});
  EXPECT_EQ(page->Folder(7), program);
  for (const char* name : {kExporterScript, kExporterIcon, kWin32ApiLibrary, "Win32API/api.rb"}) {
    EXPECT_EQ(testing_support::ReadFileBytes(program + "Plugins/" + name), std::string("part ") + name) << name;
  }

  // The version 8 box is empty (no setting names that program).
  const wxPoint install8 = xdotool_input::Centre(page->FindWindow(CInstallSKetchPluginDlg::kInstall8)->GetScreenRect());
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(install8), [&] { return boxes.Count() > 1; }));
  EXPECT_EQ(Texts(boxes).back(), "Please browse to the path of SketchUp.exe.");
}

}  // namespace
