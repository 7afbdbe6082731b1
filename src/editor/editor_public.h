// editor_public.h -- the in-engine placement editor: its state, its set-up,
// and the file commands the main window's menu and Close call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_dialogs.h"
#include "platform/platform_public.h"

namespace units {
struct Unit;
struct PathPoint;
}  // namespace units
namespace world {
class GameWorld;
struct MapObject;
}  // namespace world

namespace editor {

// The longest file name the editor keeps, terminator included.
constexpr size_t kFileNameBytes = 260;
// The drag anchor of no drag, on every axis.
constexpr float kNoAnchor = 3.4028235e38f;

// What the editor selected and grabbed. Every pointer names a unit, path
// point or map object of the scene on screen: the whole group is reset by
// assignment before any placement or terrain file is read, since the new
// scene's units and objects take the same pool slots.
struct EditorSelection {
  std::vector<units::Unit*> units;
  std::vector<units::PathPoint*> pathPoints;
  std::vector<world::MapObject*> mapObjects;
  // The objects a left press on a selection grabbed (a drag in progress),
  // the grabbed one's position at the press and the selection's positions
  // then, parallel to the current mode's selection.
  units::Unit* grabbedUnit = nullptr;
  units::PathPoint* grabbedPoint = nullptr;
  world::MapObject* grabbedObject = nullptr;
  platform::Vec3 dragAnchor{kNoAnchor, kNoAnchor, kNoAnchor};
  std::vector<platform::Vec3> startPositions;
};

// The placement (".plc") and terrain (".map") files being edited. A name is
// kept only once its file was read or written, and always as the file on
// disk is named (with the extension the writer adds), so the watch and the
// test run find it. A write time is the file's when the editor last read or
// wrote it; the watch asks about a file written later than that.
struct EditorFiles {
  std::string placementName;             // "" until one is opened or saved
  std::string terrainName;
  int32_t placementModified = 0;         // 0/1: edits not yet saved
  int32_t terrainModified = 0;
  platform::FileTime placementTime = 0;  // watched write times
  platform::FileTime terrainTime = 0;
  platform::FileTime now = 0;            // the system clock, taken every step
};

// The boxes and file choosers the editor asks through: the platform's by
// default; tests answer them instead.
struct EditorDialogs {
  void* user = nullptr;
  int (*messageBox)(void* user, const char* text, const char* caption, unsigned flags,
                    platform::Window* owner) = nullptr;
  std::string (*fileDialog)(void* user, platform::FileDialogKind kind, const char* title, const char* filter,
                            const char* initialPath) = nullptr;
};

// The editor's state: one per program, built with the engine, attached to
// the world by InitEditor and kept for the program's life.
// The editor's camera: where it stands and how it is turned (pitch, yaw,
// roll in radians; pitch -pi/2 looks straight down).
struct EditorCamera {
  platform::Vec3 position{};
  platform::Vec3 angles{};
};

struct EditorState {
  world::GameWorld* world = nullptr;    // set by InitEditor
  platform::Window* window = nullptr;   // the main window, owner of the boxes
  EditorCamera camera;
  EditorFiles files;
  EditorSelection selection;
  EditorDialogs dialogs;                // null entries: the platform's
};

// ----------------------------------------------------------------------------
// Set-up and the world's entries (editor_core.cpp)
// ----------------------------------------------------------------------------

// Sets up the editor after the world is loaded in edit mode and hooks it into
// the world: the edit state's entry, its step and the selections cleared
// before every scene file read. `window` owns the editor's boxes.
void InitEditor(EditorState& editor, world::GameWorld& world, platform::Window* window);
// Opens the editor's tool window beside the main window. 1 or 0.
int OpenEditDialog(EditorState& editor);
// Empties the selections, the grabbed objects and the drag anchors.
void ClearEditorSelections(EditorState& editor);
// The world enters the edit state (after its reset): the selections are
// cleared and the placement file being edited, if any, is read again with
// its paths and units; the path scripts follow with the path editor.
void EnterEditState(EditorState& editor);
// The editor's step in the edit state (once per fixed step): for now the
// watch on the placement and terrain files and the view from its camera.
void UpdateEditor(EditorState& editor, int step);
// The camera straight above the origin, looking down, high enough that 768
// units of ground fill the view (times the world's scale factor).
void ResetEditorCamera(EditorState& editor);
// Points the renderer's camera at the editor camera (35 degrees of view) and
// gives the world the editor's camera mode.
void SetEditorView(EditorState& editor);

// ----------------------------------------------------------------------------
// Files (editor_files.cpp)
//
// The menu's file commands and the save prompts. None of them may run
// during a test run (the caller checks). A failed read leaves the kept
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
// Overwrite-all: asks before writing the kept files; a file without a name
// is saved through its save chooser. 1 when everything asked for was
// written, else 0.
int OverwriteAll(EditorState& editor, platform::Window* owner);

// Reads a placement (terrain) file into the scene as the edit state's entry
// and the open command do; on success the name and write time are kept and
// the changed flag cleared. The reader's result (1 read).
int ReadUnitPlacement(EditorState& editor, const char* fileName);
int ReadTerrain(EditorState& editor, const char* fileName);
// The outside-change watch (a step of UpdateEditor): a kept file written
// since the editor last read or wrote it is offered for a reload; No (or a
// reload that fails) is not asked about again until the file changes again.
void WatchSceneFiles(EditorState& editor);
// The system clock as a file time.
platform::FileTime CurrentFileTime();

}  // namespace editor
