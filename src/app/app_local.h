// app_local.h -- the engine record and the application shell's internals.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/api_public.h"
#include "core/core_public.h"
#include "core/core_public.h"
#include "editor/editor_public.h"
#include "input/input_public.h"
#include "net/net_public.h"
#include "platform/platform_public.h"
#include "render/render_public.h"
#include "sound/sound_public.h"
#include "ui/ui_public.h"
#include "world/world_public.h"

namespace app {

// ----------------------------------------------------------------------------
// Program state
// ----------------------------------------------------------------------------

constexpr int kMaxGames = 256;

// One game found at start-up. An empty folder or package means none.
struct GameListEntry {
  std::string startFile;  // the start script's file name
  std::string folder;     // the game's folder, or the package's base name
  std::string package;    // the package file's name
};

// The frame pacer's state.
struct FramePacer {
  int frameRate = 30;          // 60, 30, 20 or 15: the rate of the frame in
                               // progress (lowered for a late frame)
  uint32_t frameClock = 0;     // ms at the start of the last RunFrame call
  int frameLoadPercent = 0;    // share of the period the last frame used
};

// The server window (dialog 112) and its network side: the lines the
// network logs from its threads (time-stamped, waiting for the main thread),
// the log list (the last kServerLogLines) and the player rows, rebuilt once
// a second when the player table changed. The lines and rows are kept here
// too, so the log goes on after the window is closed.
constexpr size_t kServerLogLines = 1000;
struct ServerConsole {
  std::mutex lock;
  std::vector<std::string> posted;
  std::deque<std::string> lines;
  std::vector<std::string> rows;
  std::vector<net::PlayerRecord> saved;
  uint32_t frame = 0;
  platform::Dialog* dialog = nullptr;  // the window while it is open (main thread)
  ServerConsole() = default;
  ~ServerConsole();  // closes the window
  ServerConsole(const ServerConsole&) = delete;
  ServerConsole& operator=(const ServerConsole&) = delete;
};

// The main window's key and mouse words are the editor's (EditorKey,
// EditorMouse): the window's events set them; the world ages them at the
// end of every run and edit step (AgeKeyWords, the editor's ageing). A key
// pressed and let go within one step keeps its pressed bit beside the
// released one, so the step still sees the press.

// The editor's side of the main window and its menu: its files, undo
// history, dialogs and camera. The editor fills these when it is set up;
// an empty entry means the editor has nothing there (no changes, no file
// name, an answer of cancel from a chooser), so the window works without
// an editor behind it.
struct EditorHooks {
  std::function<bool()> unitPlacementChanged;
  std::function<bool()> mapChanged;
  std::function<std::string()> unitFileName;  // "" when none yet
  std::function<std::string()> mapFileName;
  // The save prompts: the message box's answer (platform::kIdCancel keeps
  // what would have been lost).
  std::function<int(const char* name, platform::Window* owner)> confirmSaveUnitPlacement;
  std::function<int(const char* name, platform::Window* owner)> confirmSaveMapPlacement;
  // Non-zero when written; a null name asks for one.
  std::function<int(const char* name, platform::Window* owner)> saveUnitPlacementAs;
  std::function<int(const char* name, platform::Window* owner)> saveMapFileAs;
  // 1 when a script was chosen as the next start file, 2 when cancelled.
  std::function<int(platform::Window* owner)> chooseDebugScript;
  // The open commands: the save question for a changed file, the chooser
  // and the read.
  std::function<void(platform::Window* owner)> openUnitPlacement;
  std::function<void(platform::Window* owner)> openTerrain;
  // Overwrite-all: one question for the kept files, a save command posted
  // for a file without a name.
  std::function<void(platform::Window* owner)> overwriteAll;
  std::function<void()> clearChangedFlags;
  std::function<void()> undo;
  std::function<void()> redo;
  // The editor's modal dialogs: 105 move and rotate everything, 110 the
  // path list, 111 the unit list.
  std::function<void(int resource, platform::Window* owner)> openDialog;
  std::function<void()> resetCamera;
  std::function<void()> resetWeather;
  std::function<void()> freeCachedBlock;
  // Deletes the path scripts written for an outside editor.
  std::function<void()> deletePathScripts;
};

// The shell's own program-wide state.
struct AppState {
  int32_t keyWords[editor::kEditorKeyCount] = {};  // by editor::EditorKey
  editor::EditorMouse mouse;
  EditorHooks editor;
  std::vector<uint32_t> checkedMenuItems;  // ids of the editor menu's checked items
  int EditorMode = 0;          // 1 when the start script asks for edit mode
  int QuitRequested = 0;       // set when the main window is destroyed
  bool editDialogOpen = false;
  bool serverDialogOpen = false;
  std::vector<GameListEntry> GameList;  // at most kMaxGames, built once
  FramePacer pacer;
  int lastMessageParam = 0;    // parameter of the last event the loop took
  // A script's `exit_application`: the run ends down the shutdown path
  // (start-up stops, or the main loop ends after the frame) and the program
  // exits with the script's code.
  bool exitRequested = false;
  int exitCode = 0;
};

// ----------------------------------------------------------------------------
// The engine record
//
// Every subsystem's owner, in the order in which they are built. C++
// destroys members in the reverse order, which is the order the owners that
// hold resources must be released in: the world first, the package table
// last, and the log (which writes its closing line then) after every owner
// built after it.
// ----------------------------------------------------------------------------

struct Engine {
  core::SettingsBlock settings{};
  AppState app;
  platform::Clock clock;

  core::FilePackageTable packages;
  render::GraphicsSystem graphics;
  input::InputSystem input;
  core::LogSystem log{core::kLogFileName, core::kLogInfo};
  ServerConsole serverConsole;  // outlives the network, whose threads post to it
  net::NetworkSession network;
  sound::SoundSystem sound;
  ui::WindowManager windows;
  world::GameWorld world;
  // The editor of that world (edit mode only; hooked into it by InitEditor).
  editor::EditorHandle editor;
  // The flight HUD of that world (after it: it lets go of the world's slot
  // sprites before the world goes).
  ui::FlightHud hud;
  world::InputRecorder recorder;

  Engine();  // hands each owner the owners it calls
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

// ----------------------------------------------------------------------------
// app_startup.cpp
// ----------------------------------------------------------------------------

// The exit code after a start script that failed to compile or failed in
// its first run: a failure, so launchers and headless runs see one (the
// boxes and error files say which).
constexpr int kExitStartScriptFailed = 2;

// The program: start-up, main loop and shutdown. Returns the exit code: -1
// when a device, window or dialog cannot be made or the start-up dialog is
// cancelled; kExitStartScriptFailed after a failed compile or first run of
// the start script; 1 when the script neither asks for edit mode nor leaves
// a start file; the code of a script's `exit_application`; else the last
// event's parameter. Edit mode always runs in a window.
int WinMain(Engine& engine, int argc, char** argv);

// The start file named by the arguments that follow the program's name
// (joined by blanks, as one command-line text): its folder dropped ("\" and
// "/" both separate) and one trailing double quote removed. "" when none.
std::string StartFileFromArguments(int argc, char** argv);

// ----------------------------------------------------------------------------
// app_loop.cpp
// ----------------------------------------------------------------------------

struct FrameDecision {
  bool run;           // a frame is due
  int fadeStepCount;  // 60 / the chosen rate, for the sound fades
};

// The pacer's decision for a call at `now` ms with the "FPS" setting: sets
// the rate from the setting, steps it down one rate for a late frame, and
// notes the call's time.
FrameDecision PaceFrame(FramePacer* pacer, uint32_t now, int fpsSetting);

// One call of the frame pacer: runs a frame of every subsystem when one is
// due. 0, or the game frame's non-zero result when the game has ended.
int RunFrame(Engine& engine);

// Takes window events and runs frames until the main window is gone or a
// script asked to exit. Returns the parameter of the last event taken, or
// the script's exit code.
int RunMainLoop(Engine& engine);

// The main window's event handling.
void MainWndProc(Engine& engine, const platform::Event& event);
// The key word of a virtual key, or -1 for a key without one. Esc has one
// only in edit mode.
int KeyWordOf(int virtualKey, int editMode);
// Clears the pressed and released bits of every key word (the end of a
// world step).
void AgeKeyWords(AppState& app);
// Destroys the main window after its destruction handling (the editor's
// path scripts deleted, sound stopped, quit requested).
void DestroyMainWindow(Engine& engine);
// Edit mode with the world in its run state: a test run of the scene.
bool InTestRun(const Engine& engine);
// The edit state, with no mouse button held: when the editor's own
// commands (undo, redo, its dialogs) may act.
bool EditorMayAct(const Engine& engine);
// The Close request's questions: during a test run whether to quit, go
// back to editing or go on; then the save prompts. True when the window
// may close.
bool ConfirmClose(Engine& engine);
// Ends a test run: the run finishes without a new start file and the reset
// that follows leads back to the edit state.
void ReturnToEditState(Engine& engine);

// ----------------------------------------------------------------------------
// app_menu.cpp: the editor menu (resource 108), shown in edit mode only
// ----------------------------------------------------------------------------

// Its command ids are the editor's (editor::kCmd*).

// The menu's resource: its popups, items and texts (resources/ui_resources.txt).
constexpr int kEditorMenuResource = 108;
// The usage text of command 32790 (Shift-JIS).
const char* EditorUsageText();

// Gives the main window the menu bar and sets the check marks from the
// settings (the window's creation).
void InitEditorMenu(Engine& engine);
// Greys the items that would do nothing now (once a frame).
void SyncEditorMenu(Engine& engine);
// Points the main window's and the menu's editor hooks at the editor's file
// functions (edit mode, once the editor is set up); hooks already set stay.
void ConnectEditorHooks(Engine& engine);
bool IsMenuItemChecked(const Engine& engine, uint32_t id);
void SetMenuItemChecked(Engine& engine, uint32_t id, bool checked);
// Whether the item acts now: the file commands and the test run wait for
// the edit state, the editor's dialogs for the edit state with no mouse
// button held.
bool IsMenuItemEnabled(const Engine& engine, uint32_t id);
// Runs a command of the menu (or F5's 32784). Unknown ids do nothing.
void EditorMenuCommand(Engine& engine, uint32_t id);

// ----------------------------------------------------------------------------
// app_gamelist.cpp
// ----------------------------------------------------------------------------

// Lists the games in `folder` (the working folder): sub-folders holding
// "*.rsp" files, ".pac" packages holding ".rsp" entries and loose ".rsp"
// files, in listing order, at most kMaxGames.
void BuildGameList(std::vector<GameListEntry>* list, const char* folder);

// ----------------------------------------------------------------------------
// app_pads.cpp
// ----------------------------------------------------------------------------

// Rearranges the saved pad entries so that entry s belongs to the device in
// input slot s (names of the eight slots given, "" for an empty slot).
void MatchPadEntries(core::SettingsBlock* settings, const char* const deviceNames[core::kPadEntryCount]);
// Gives every slot its own entry's button map (when the names agree) and
// every slot its position's dead zones.
void ApplyPadEntries(const core::SettingsBlock& settings, input::InputSystem& input);

// ----------------------------------------------------------------------------
// app_sounds.cpp
// ----------------------------------------------------------------------------

struct BuiltInSound {
  int slot;
  const char* file;
  int copies;
};
// The 63 built-in effects in their loading order.
extern const BuiltInSound kBuiltInSoundTable[63];
void LoadBuiltInSounds(sound::SoundSystem& sound);

// ----------------------------------------------------------------------------
// app_settings.cpp
// ----------------------------------------------------------------------------

// The settings file is object text: one object whose dotted members are
// the block's fields ("SCREEN.WIDTH", "PAD[%d].MAP[%d]"). Both run in the
// world's script engine. A null path means "tkw4.dat" in the working folder.
//
// Reads the file into the block by compiling it as the initial value of one
// extern object. 1 when read; 0 when the file does not exist, does not
// compile (a box with the errors, and the compile-error files written) or
// defines no settings object (a box). "VER" is not checked here: start-up
// does that. Texts longer than their fields are cut at the field.
int LoadSettings(Engine& engine, const char* path);
// Writes the block as object text in the indented form, CR LF and tabs,
// followed by one zero byte. A file that cannot be opened gets a box and the
// settings stay in memory. Always returns 0.
int SaveSettings(Engine& engine, const char* path);

// ----------------------------------------------------------------------------
// app_dialogs.cpp
// ----------------------------------------------------------------------------

// The start-up dialog: lets the user choose the game and settings. 1 to
// start, 0 when cancelled.
int RunStartupDialog(Engine& engine);
// The server's window (modeless, over the main window): 1 when made, 0
// when it cannot be (start-up then ends with -1).
int OpenServerDialog(Engine& engine);
void ServerStep(Engine& engine);
// The network's log callback: the line time-stamped and posted to the
// server window (any thread).
void LogNetworkMessage(ServerConsole& console, const char* text);

}  // namespace app
