// editor_public.h -- what the rest of the program asks of the in-engine
// placement editor: its set-up, the main window's key and mouse words, the
// menu's commands and the file, dialog and undo calls behind them. The
// editor's state is held here without its inside; its records, control ids
// and internal calls are in editor_local.h (the editor's files and tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform_public.h"

namespace world {
class GameWorld;
}  // namespace world
namespace units {
struct Unit;
}  // namespace units

namespace editor {

struct EditorState;

// ----------------------------------------------------------------------------
// The main window's words
// ----------------------------------------------------------------------------

// The main window's key words, one per key or mouse button, in this order:
// bit 0 pressed in this step (set again by each auto-repeat), bit 1 held,
// bit 2 released in this step, bit 3 double-clicked in this step (mouse
// buttons). The window sets them; AgeEditorKeyStates ages them.
// Bits 4 and 5 of a key other than Shift and Ctrl: a press of it in this
// step came with Ctrl (Shift) down, as the press's own event tells. A
// chord is what its key's event says, however short: Ctrl down, S down,
// S up and Ctrl up all within one step is still Ctrl+S, though the Ctrl
// word no longer reads held when the step looks.
enum class EditorKey {
  Shift, Ctrl, Up, Down, Left, Right, PageUp, PageDown, Esc, Delete, Tab, S, O,
  MouseLeft, MouseRight, MouseMiddle,
  Count
};
constexpr int kEditorKeyCount = int(EditorKey::Count);
enum : int32_t {
  kEditorPressed = 1,
  kEditorHeld = 2,
  kEditorReleased = 4,
  kEditorDoubleClicked = 8,
  kEditorPressedWithCtrl = 16,
  kEditorPressedWithShift = 32,
};

// Whether a mouse button is held in the words (null words: none): a drag
// or a turn of the view is going on, so the dialogs leave the scene alone.
bool AnyMouseButtonHeld(const int32_t* keys);
// Whether the left or the right button is held: the buttons whose moves
// count as a drag.
bool AnyDragButtonHeld(const int32_t* keys);

// The mouse besides its button words, as the main window keeps it.
struct EditorMouse {
  int32_t wheel = 0;         // notches turned (away from the user positive), never reset
  int32_t x = 0, y = 0;      // last position, client pixels
  int32_t drag = 0;          // pixels moved with the left or right button held
                             // since the first of them went down; 0 again once
                             // both are let go and aged
  int32_t rightDrag = 0;     // pixels moved with the right button held since it
                             // went down (the right click's own, within a left drag)
  // Where the pointer was when a button last went down and last came up,
  // client pixels. A slow frame takes in several events at once: a press
  // acts where it was made, whatever the pointer did around it.
  int32_t pressX = 0, pressY = 0;
  int32_t releaseX = 0, releaseY = 0;
};

// ----------------------------------------------------------------------------
// The editor menu's commands and the editor's dialogs
// ----------------------------------------------------------------------------

// The main window's menu (resource 108) sends these; the editor posts the
// file commands for its Ctrl+S and Ctrl+O shortcuts.
enum : uint32_t {
  kCmdOpenUnitPlacement = 32771,
  kCmdOpenTerrain = 32772,
  kCmdSaveUnitPlacement = 32773,
  kCmdSaveTerrain = 32774,
  kCmdOverwriteAll = 32775,
  kCmdExit = 32776,
  kCmdMoveRotateAll = 32777,
  kCmdResetWeather = 32778,
  kCmdReverseVertical = 32779,
  kCmdReverseHorizontal = 32780,
  kCmdResetCamera = 32781,
  kCmdPathList = 32782,
  kCmdUnitList = 32783,
  kCmdTestRun = 32784,
  kCmdUsage = 32790,
};

// The editor's modal dialogs, by resource: move and rotate everything, the
// path list, the unit list.
constexpr int kMoveRotateAllResource = 105;
constexpr int kPathListResource = 110;
constexpr int kUnitListResource = 111;

// ----------------------------------------------------------------------------
// The editor the main window holds
// ----------------------------------------------------------------------------

// Destroys an editor made by StartEditor (its edit dialog closed first).
struct EditorDeleter {
  void operator()(EditorState* editor) const;
};
using EditorHandle = std::unique_ptr<EditorState, EditorDeleter>;

// Sets up the editor after the world is loaded in edit mode and hooks it into
// the world: the edit state's entry, its step and the selections cleared
// before every scene file read. `window` owns the editor's boxes.
void InitEditor(EditorState& editor, world::GameWorld& world, platform::Window* window);
// A new editor set up by InitEditor, for the main window to hold.
EditorHandle StartEditor(world::GameWorld& world, platform::Window* window);

// What the main window gives the editor's step: its key and mouse words
// (kEditorKeyCount words, by EditorKey), and the services the step calls
// back with `user` (null entries do nothing).
struct EditorWindowLink {
  int32_t* keys = nullptr;
  EditorMouse* mouse = nullptr;
  void* user = nullptr;
  // Posts a menu command to the main window (the Ctrl+S / Ctrl+O shortcuts).
  void (*postCommand)(void* user, uint32_t id) = nullptr;
  // The HUD's target markers for the unit the player would be.
  void (*updateHudMarkers)(void* user, units::Unit* player) = nullptr;
};
void ConnectEditorWindow(EditorState& editor, const EditorWindowLink& link);

// Whether the placement (terrain) has edits not yet saved, and the name of
// its file ("" until one is opened or saved).
bool PlacementChanged(const EditorState& editor);
bool TerrainChanged(const EditorState& editor);
std::string PlacementFileName(const EditorState& editor);
std::string TerrainFileName(const EditorState& editor);
// Forgets the edits of both files (the user chose to lose them).
void ClearChangedFlags(EditorState& editor);

// The camera straight above the origin, looking down, high enough that 768
// units of ground fill the view (times the world's scale factor).
void ResetEditorCamera(EditorState& editor);
// Ages the key words at the end of a step: every key loses its pressed and
// released bits, every mouse button those and its double-click bit; once
// neither the left nor the right button has a bit left the drag distance
// is 0. The main window's words, whoever keeps them.
void AgeEditorKeyStates(int32_t* keys, EditorMouse& mouse);
// The world's render pass in the edit state, paths first.
void DrawEditorPaths(EditorState& editor, int step);
void DrawEditorOverlay(EditorState& editor, int step);

// ----------------------------------------------------------------------------
// Files: the menu's file commands and the save prompts. None of them may
// run during a test run (the caller checks). A failed read leaves the kept
// name, time and changed flag as they were; a failed write clears no flag.
// ----------------------------------------------------------------------------

// Saves the placement (`SaveScene`) under `fileName`, or under a name asked
// for with a save chooser when null or "". On success the name (with
// ".plc" added when it has no extension) and the file's write time are
// kept and the changed flag cleared. 1 written; 0 cancelled or not written
// (the kept name, time and flag stay).
int SaveUnitPlacementAs(EditorState& editor, const char* fileName, platform::Window* owner);
// The same for the terrain (`SaveMapFile`, ".map").
int SaveMapFileAs(EditorState& editor, const char* fileName, platform::Window* owner);
// The save prompt for a changed placement (Yes, No, Cancel). Yes writes the
// kept file, or asks for a name when none is kept. Returns the answer;
// Cancel also when Yes was answered but nothing was written (the write
// failed or the chooser was cancelled), so a Close keeps the window and
// the edits.
int ConfirmSaveUnitPlacement(EditorState& editor, const char* fileName, platform::Window* owner);
int ConfirmSaveMapPlacement(EditorState& editor, const char* fileName, platform::Window* owner);
// Asks whether to debug-run another file; an open chooser starting at the
// world's start file; the file chosen becomes the next start file. 1 when
// one was chosen, 2 when refused or cancelled.
int ChooseDebugScript(EditorState& editor, platform::Window* owner);
// The open commands: the save prompt for a changed placement (terrain), an
// open chooser, then the file read as the edit state's entry reads it. 1
// read; 0 cancelled or not read (the scene, names and flags as they were).
int OpenUnitPlacement(EditorState& editor, platform::Window* owner);
int OpenTerrain(EditorState& editor, platform::Window* owner);
// Overwrite-all (command 32775): asks once before writing the kept files
// and writes them; a file without a kept name gets its own save command
// posted, so its chooser follows (with no name kept, both are posted and
// nothing is asked). 1 when both files were written here, else 0.
int OverwriteAll(EditorState& editor, platform::Window* owner);
// Deletes every live point's path-script file; the number deleted.
int DeletePathScriptFiles(EditorState& editor);

// ----------------------------------------------------------------------------
// Dialogs and undo
// ----------------------------------------------------------------------------

// Opens the edit dialog over the main window at its left edge, below the
// frame counter and the mode title (48 of the 2D layer's 768 rows, scaled
// to the window), its lists filled from the masters. 1, or 0 when it
// cannot be made.
int OpenEditDialog(EditorState& editor);
// Shows or hides the edit dialog (a test run hides it); nothing when none
// is open.
void ShowEditDialog(EditorState& editor, bool shown);
// The unit list (modal): the rows chosen with OK become the selection in
// the Unit Editor, the camera 200 x scale back from the last. Its result
// (1 OK, 0 Cancel, platform::kDialogNotShown without a display).
int OpenUnitListDialog(EditorState& editor, platform::Window* owner);

// The move-and-rotate-all dialog (resource 105, modal): Pos and Rot
// (degrees) in the edit dialog's fields 1103..1108, all 0 at the start;
// Apply (1) runs MoveRotateAll and closes, Cancel (2) closes. Its result
// (1 applied, 0 cancelled, platform::kDialogNotShown without a display).
int OpenMoveRotateAllDialog(EditorState& editor, platform::Window* owner);
// The path list (modal): the rows chosen with OK become the selection in
// the Path Editor, the camera 200 x scale back from the last. Its result
// (1 OK, 0 Cancel, platform::kDialogNotShown without a display).
int OpenPathListDialog(EditorState& editor, platform::Window* owner);
// Step back (forward) over one group; nothing at either end. The edit
// dialog then shows the mode of the object the step acted on (its first
// record's kind) and that object as it stands; when none is left standing
// the edit values stay (the next placement's). Both 0.
int UndoEdit(EditorState& editor);
int RedoEdit(EditorState& editor);

}  // namespace editor
