// app_menu.cpp -- the editor menu of the main window: its check marks,
// which items act now and what each command does. The items and texts are
// the menu resource's; the window layer draws the bar.

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app_local.h"

namespace app {

using core::Sjis;

namespace {

// The file commands: they act on the scene being edited, so not during a
// test run.
bool IsFileCommand(uint32_t id) { return id >= editor::kCmdOpenUnitPlacement && id <= editor::kCmdOverwriteAll; }

// The commands that open one of the editor's modal dialogs.
int DialogOf(uint32_t id) {
  switch (id) {
    case editor::kCmdMoveRotateAll: return editor::kMoveRotateAllResource;
    case editor::kCmdPathList: return editor::kPathListResource;
    case editor::kCmdUnitList: return editor::kUnitListResource;
    default: return 0;
  }
}

int Ask(Engine& e, const std::string& text, unsigned buttons) {
  return platform::ShowMessageBox(text.c_str(), core::kEngineCaption, buttons | platform::kMbIconQuestion,
                                  e.graphics.MainWindow());
}

std::string Quoted(const char* format, const std::string& a, const std::string& b = std::string()) {
  char text[1200];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

std::string UnitName(Engine& e) { return e.app.editor.unitFileName ? e.app.editor.unitFileName() : std::string(); }
std::string MapName(Engine& e) { return e.app.editor.mapFileName ? e.app.editor.mapFileName() : std::string(); }

// The save prompt of a changed placement or map; false when it was
// cancelled (or its save failed, which the prompt answers as a cancel).
bool PromptUnitSave(Engine& e) {
  EditorHooks& ed = e.app.editor;
  if (!ed.unitPlacementChanged || !ed.unitPlacementChanged() || !ed.confirmSaveUnitPlacement) return true;
  std::string name = UnitName(e);
  return ed.confirmSaveUnitPlacement(name.empty() ? nullptr : name.c_str(), e.graphics.MainWindow()) !=
         platform::kIdCancel;
}

bool PromptMapSave(Engine& e) {
  EditorHooks& ed = e.app.editor;
  if (!ed.mapChanged || !ed.mapChanged() || !ed.confirmSaveMapPlacement) return true;
  std::string name = MapName(e);
  return ed.confirmSaveMapPlacement(name.empty() ? nullptr : name.c_str(), e.graphics.MainWindow()) !=
         platform::kIdCancel;
}

int SaveUnit(Engine& e, const char* name) {
  return e.app.editor.saveUnitPlacementAs ? e.app.editor.saveUnitPlacementAs(name, e.graphics.MainWindow()) : 0;
}

int SaveMap(Engine& e, const char* name) {
  return e.app.editor.saveMapFileAs ? e.app.editor.saveMapFileAs(name, e.graphics.MainWindow()) : 0;
}

int ChooseScript(Engine& e) {
  return e.app.editor.chooseDebugScript ? e.app.editor.chooseDebugScript(e.graphics.MainWindow()) : 2;
}

// The test run of the scene: its saves asked for, the script chosen, then
// the world restarts with it.
void StartTestRun(Engine& e) {
  EditorHooks& ed = e.app.editor;
  e.world.SetNextUnitDataPath("");
  if (!PromptUnitSave(e) || !PromptMapSave(e)) return;
  // The run reads the files again: what was not saved is let go.
  if (ed.clearChangedFlags) ed.clearChangedFlags();
  std::string unit = UnitName(e);
  if (!unit.empty()) {
    int answer = Ask(e, Quoted(Sjis("現在のファイル\"%s\"をデバッグ実行しますか？"), unit), platform::kMbYesNoCancel);
    if (answer == platform::kIdCancel) return;
    if (answer == platform::kIdYes) {
      if (!e.world.SetNextScriptPath(unit.c_str())) return;
    } else if (ChooseScript(e) != 1) {
      return;
    }
  } else if (ChooseScript(e) != 1) {
    return;
  }
  if (ed.freeCachedBlock) ed.freeCachedBlock();
  SaveSettings(e, nullptr);
  e.world.testRunRequested = 1;
  e.log.WriteLogf(core::kLogInfo, Sjis("テスト実行を開始します。\"%s\"\n"), e.world.GetStartFileName());
}

void ToggleCheck(Engine& e, uint32_t id, int32_t* setting) {
  bool checked = !IsMenuItemChecked(e, id);
  SetMenuItemChecked(e, id, checked);
  *setting = checked ? 1 : 0;
}

}  // namespace

const char* EditorUsageText() {
  static const char* text = Sjis(
      "＜共通＞\n"
      "カメラ移動　　：左ドラッグで移動\n"
      "　　　　　　　　ホイール回転で上昇/下降\n"
      "　　　　　　　　方向キーおよびPageUp/PageDownでもカメラ移動\n"
      "　　　　　　　　このときShiftキーで移動量10倍、Ctrlキーで移動量1/10倍\n"
      "カメラ転回　　：右ドラッグでカーソル位置を中心に回転\n"
      "　　　　　　　　カーソル位置が何も示していなければカメラを中心に回転\n"
      "カメラスピン　：右クリック+ホイール回転でZ軸回転\n"
      "カメラリセット：メニューバーより選択\n"
      "新規設置　　　：左クリック\n"
      "ｵﾌﾞｼﾞｪｸﾄ選択　：モデル上にカーソルを移動して左クリック\n"
      "　　　　　　　　Ctrl+左クリックで複数選択または解除\n"
      "　　　　　　　　Ctrl+左ドラッグでエリア内選択\n"
      "　　　　　　　　Ecsキーで選択解除\n"
      "ｵﾌﾞｼﾞｪｸﾄ削除　：右クリックまたは『選択』してからDelキー\n"
      "ｵﾌﾞｼﾞｪｸﾄ移動　：『選択』してから左ドラッグ\n"
      "　　　　　　　　『選択』してから方向キーおよびPageUp/PageDown\n"
      "ﾀｰｹﾞｯﾄﾚｲﾔｰ　　：ホイール回転で上昇/下降\n"
      "\n"
      "＜PathEditorの特殊操作＞\n"
      "パス分割　　　：中間のパスポイントのみを選択して移動\n"
      "パス連結　　　：終端のパスポイントを別の終端のパスポイントに移動\n"
      "\n"
      "＜MapEditorの特殊操作＞\n"
      "建物連続設置　：Shift+左ドラッグでエリア内にランダムで建物連続配置\n");
  return text;
}

void InitEditorMenu(Engine& e) {
  if (platform::Window* window = e.graphics.MainWindow()) platform::SetWindowMenu(window, kEditorMenuResource);
  SetMenuItemChecked(e, editor::kCmdReverseVertical, e.settings.editorVRotRev != 0);
  SetMenuItemChecked(e, editor::kCmdReverseHorizontal, e.settings.editorHRotRev != 0);
  SyncEditorMenu(e);
}

void SyncEditorMenu(Engine& e) {
  // The edit dialog makes way for the game's own picture during a test
  // run and is back where the user left it on the return to editing.
  if (e.editor) editor::ShowEditDialog(*e.editor, !InTestRun(e));
  platform::Window* window = e.graphics.MainWindow();
  if (!platform::HasWindowMenu(window)) return;
  for (const platform::MenuItem& item : platform::GetMenuResource(kEditorMenuResource))
    if (item.id) platform::EnableMenuItem(window, item.id, IsMenuItemEnabled(e, item.id));
}

void ConnectEditorHooks(Engine& e) {
  EditorHooks& h = e.app.editor;
  // A hook already set (a test's stand-in) stays.
  auto fill = [](auto& hook, auto function) {
    if (!hook) hook = function;
  };
  // The environment back to the world's defaults, and the sky drawn from
  // them at once.
  fill(h.resetWeather, [&e] {
    world::ResetEnvironment(e.world);
    world::SetupSkyLayers(e.world);
  });
  if (!e.editor) return;
  editor::EditorState& ed = *e.editor;
  fill(h.unitPlacementChanged, [&ed] { return editor::PlacementChanged(ed); });
  fill(h.mapChanged, [&ed] { return editor::TerrainChanged(ed); });
  fill(h.unitFileName, [&ed] { return editor::PlacementFileName(ed); });
  fill(h.mapFileName, [&ed] { return editor::TerrainFileName(ed); });
  fill(h.confirmSaveUnitPlacement, [&ed](const char* name, platform::Window* owner) {
    return editor::ConfirmSaveUnitPlacement(ed, name, owner);
  });
  fill(h.confirmSaveMapPlacement, [&ed](const char* name, platform::Window* owner) {
    return editor::ConfirmSaveMapPlacement(ed, name, owner);
  });
  fill(h.saveUnitPlacementAs, [&ed](const char* name, platform::Window* owner) {
    return editor::SaveUnitPlacementAs(ed, name, owner);
  });
  fill(h.saveMapFileAs,
       [&ed](const char* name, platform::Window* owner) { return editor::SaveMapFileAs(ed, name, owner); });
  fill(h.chooseDebugScript, [&ed](platform::Window* owner) { return editor::ChooseDebugScript(ed, owner); });
  fill(h.openUnitPlacement, [&ed](platform::Window* owner) { (void)editor::OpenUnitPlacement(ed, owner); });
  fill(h.openTerrain, [&ed](platform::Window* owner) { (void)editor::OpenTerrain(ed, owner); });
  fill(h.overwriteAll, [&ed](platform::Window* owner) { (void)editor::OverwriteAll(ed, owner); });
  fill(h.resetCamera, [&ed] { editor::ResetEditorCamera(ed); });
  fill(h.openDialog, [&ed](int resource, platform::Window* owner) {
    if (resource == editor::kUnitListResource) (void)editor::OpenUnitListDialog(ed, owner);
    if (resource == editor::kMoveRotateAllResource) (void)editor::OpenMoveRotateAllDialog(ed, owner);
    if (resource == editor::kPathListResource) (void)editor::OpenPathListDialog(ed, owner);
  });
  fill(h.deletePathScripts, [&ed] { (void)editor::DeletePathScriptFiles(ed); });
  fill(h.undo, [&ed] { (void)editor::UndoEdit(ed); });
  fill(h.redo, [&ed] { (void)editor::RedoEdit(ed); });
  // The editor's step reads the window's key and mouse words, posts the
  // menu's commands for its shortcuts and sets the HUD's markers.
  editor::EditorWindowLink link;
  link.keys = e.app.keyWords;
  link.mouse = &e.app.mouse;
  link.user = &e;
  link.postCommand = [](void* user, uint32_t id) {
    Engine& engine = *static_cast<Engine*>(user);
    platform::PostCommandEvent(engine.graphics.MainWindow(), id);
  };
  link.updateHudMarkers = [](void* user, units::Unit* player) {
    static_cast<Engine*>(user)->hud.UpdateHudMarkers(player, 0);
  };
  editor::ConnectEditorWindow(ed, link);
  fill(h.clearChangedFlags, [&ed] { editor::ClearChangedFlags(ed); });
}

bool IsMenuItemChecked(const Engine& e, uint32_t id) {
  const std::vector<uint32_t>& c = e.app.checkedMenuItems;
  return std::find(c.begin(), c.end(), id) != c.end();
}

void SetMenuItemChecked(Engine& e, uint32_t id, bool checked) {
  std::vector<uint32_t>& c = e.app.checkedMenuItems;
  c.erase(std::remove(c.begin(), c.end(), id), c.end());
  if (checked) c.push_back(id);
  // The drawn bar shows the mark too.
  platform::CheckMenuItem(e.graphics.MainWindow(), id, checked);
}

bool IsMenuItemEnabled(const Engine& e, uint32_t id) {
  if (e.app.EditorMode != 1) return false;
  if (IsFileCommand(id) || id == editor::kCmdTestRun) return !InTestRun(e) && !e.world.testRunRequested;
  if (DialogOf(id)) return EditorMayAct(e);
  return true;
}

void EditorMenuCommand(Engine& e, uint32_t id) {
  if (!IsMenuItemEnabled(e, id)) return;
  EditorHooks& ed = e.app.editor;
  platform::Window* window = e.graphics.MainWindow();
  switch (id) {
    // The open asks its own save question for a changed scene: asked here
    // too, a No would be asked again and a Yes the second time would write.
    case editor::kCmdOpenUnitPlacement:
      if (ed.openUnitPlacement) ed.openUnitPlacement(window);
      break;
    case editor::kCmdOpenTerrain:
      if (ed.openTerrain) ed.openTerrain(window);
      break;
    case editor::kCmdSaveUnitPlacement: SaveUnit(e, nullptr); break;
    case editor::kCmdSaveTerrain: SaveMap(e, nullptr); break;
    case editor::kCmdOverwriteAll:
      if (ed.overwriteAll) ed.overwriteAll(window);
      break;
    case editor::kCmdExit: platform::PostCloseEvent(window); break;
    case editor::kCmdMoveRotateAll:
    case editor::kCmdPathList:
    case editor::kCmdUnitList:
      if (ed.openDialog) ed.openDialog(DialogOf(id), window);
      break;
    case editor::kCmdResetWeather:
      if (ed.resetWeather) ed.resetWeather();
      break;
    case editor::kCmdReverseVertical: ToggleCheck(e, id, &e.settings.editorVRotRev); break;
    case editor::kCmdReverseHorizontal: ToggleCheck(e, id, &e.settings.editorHRotRev); break;
    case editor::kCmdResetCamera:
      if (ed.resetCamera) ed.resetCamera();
      break;
    case editor::kCmdTestRun: StartTestRun(e); break;
    case editor::kCmdUsage:
      platform::ShowMessageBox(EditorUsageText(), Sjis("Tarnwick使い方"), platform::kMbOk, window);
      break;
    default:
      break;
  }
}

}  // namespace app
