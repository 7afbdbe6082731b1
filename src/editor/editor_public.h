// editor_public.h -- the in-engine placement editor: its state, its set-up,
// and the file commands the main window's menu and Close call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_dialogs.h"
#include "platform/platform_public.h"

namespace platform {
struct Dialog;
}
namespace units {
struct Unit;
struct PathPoint;
struct UnitType;
}  // namespace units
namespace world {
class GameWorld;
struct MapObject;
struct MapObjectDefinition;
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

// ----------------------------------------------------------------------------
// Edit dialog and edit values (editor_dialog.cpp)
// ----------------------------------------------------------------------------

// The editor's modes, chosen by the edit dialog's radios.
enum EditorMode : int {
  kModeNone = 0,
  kModeUnits = 1,   // Unit Editor
  kModePaths = 2,   // Path Editor
  kModeMap = 3,     // Map Editor
};

// Placement option bits as the dialog's option text names them.
enum : int32_t {
  kOptionTarget = 0x1,
  kOptionPlayer = 0x2,
  kOptionIgnored = 0x100,
  kOptionBarrier = 0x200,
};

// What the edit dialog shows and the modes place: the selected object's
// parameters, or those the next placement takes. Lives with the editor;
// the defaults are a fresh editor's (InitEditor does not reset them again).
struct EditValues {
  platform::Vec3 position{};
  platform::Vec3 rotation{};            // radians (the dialog shows degrees)
  platform::Vec3 scale{1.0f, 1.0f, 1.0f};
  std::string team = "Friend";
  std::string label;
  std::string group = "Group0";
  int32_t options = 0;                  // kOption* bits
  std::string script;                   // a path point's event script
  std::string pathLabel;                // the path a unit is bound to
  int32_t coverage = 40;                // percent of an area filled, 20..100
  int32_t level = 0;
  int32_t connectionPoint = 1;          // 0/1: map objects snap together
  int32_t scaleVariation = 0;           // 0/1: random fill varies the scale
  int32_t command = 0;                  // trigger command, a row of the table
  std::string operand1, operand2;
  int32_t activeScript = 1;             // 0/1
  // The definitions the lists chose (their rows' texts) and the one of the
  // first row; null when it names nothing the masters hold.
  std::vector<std::string> unitNames;
  units::UnitType* unitType = nullptr;
  std::vector<std::string> modelNames;
  world::MapObjectDefinition* model = nullptr;
};

// Control ids of the edit dialog (resource 104).
enum EditDialogControl : int {
  kEdApply = 1,
  kEdCancel = 2,
  kEdTeam = 1011,
  kEdUnitRadio = 1100,
  kEdPathRadio = 1101,
  kEdMapRadio = 1102,
  kEdPosX = 1103,  // 1103..1105
  kEdRotX = 1106,  // 1106..1108, degrees
  kEdScaleX = 1109,  // 1109..1111
  kEdCoverage = 1112,
  kEdGroup = 1113,
  kEdUnitList = 1114,
  kEdLabel = 1115,
  kEdOption = 1116,
  kEdLevel = 1117,
  kEdCommand = 1118,
  kEdOperand1 = 1119,
  kEdOperand2 = 1120,
  kEdActiveScript = 1121,
  kEdScript = 1122,
  kEdPath = 1123,
  kEdModelList = 1130,
  kEdConnectionPoint = 1131,
  kEdScaleVariation = 1132,
  kEdModeGroup = 1219,
  kEdEditOutside = 1229,
  kEdThumbnail = 1260,  // the chosen definition's texture, 64 x 64
};
constexpr int kEditDialogResource = 104;
constexpr int kThumbnailSize = 64;

struct EditorState {
  EditorState() = default;
  // Closes the edit dialog: the open dialogs outlive no editor, since their
  // procedure reaches it through them.
  ~EditorState();
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  world::GameWorld* world = nullptr;    // set by InitEditor
  platform::Window* window = nullptr;   // the main window, owner of the boxes
  EditorCamera camera;
  EditorFiles files;
  EditorSelection selection;
  EditorDialogs dialogs;                // null entries: the platform's
  // The edit dialog's share: the mode its radios chose (kMode*), the open
  // dialog (null before OpenEditDialog, and in tests that run without it)
  // and the values it edits.
  int mode = kModeNone;
  platform::Dialog* dialog = nullptr;
  EditValues edit;
  // Set while the dialog's procedure fills its own controls: the commands
  // that filling sends are not the user's.
  bool dialogFilling = false;
};

// ----------------------------------------------------------------------------
// Set-up and the world's entries (editor_core.cpp)
// ----------------------------------------------------------------------------

// Sets up the editor after the world is loaded in edit mode and hooks it into
// the world: the edit state's entry, its step and the selections cleared
// before every scene file read. `window` owns the editor's boxes.
void InitEditor(EditorState& editor, world::GameWorld& world, platform::Window* window);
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

// ----------------------------------------------------------------------------
// Edit dialog (editor_dialog.cpp)
//
// The modeless tool window (resource 104) beside the scene: the mode radios
// and the selected object's parameters. Every call below takes a null
// dialog for "none open" and then acts on the edit values and the mode
// alone, so the editor runs the same without a display.
// ----------------------------------------------------------------------------

// Opens the edit dialog at (10, 10) over the main window, its lists filled
// from the masters. 1, or 0 when it cannot be made.
int OpenEditDialog(EditorState& editor);
// Closes it (nothing when none is open).
void CloseEditDialog(EditorState& editor);
// The procedure of dialog 104 (user: the EditorState).
int EditorDialogProc(platform::Dialog* dialog, platform::DialogMessage message, int control);
// The mode from the radios (Unit, Path, Map, else none); the caption, the
// mode box's text and which controls are shown and enabled follow it.
void SetEditorModeDialog(EditorState& editor);
// Controls into the edit values (unparsable numbers read as 0; the
// coverage kept within 20..100, the command within the table). In the Unit
// Editor the definition list is read again, in the Map Editor the model
// list.
void ReadEditDialog(EditorState& editor);
// Edit values into the controls, with the choices of the combos taken
// from the scene.
void FillEditDialog(EditorState& editor);
// The rows chosen in the definition list (model list) become the chosen
// names; the first names the chosen definition, whose first texture the
// thumbnail shows.
void ReadUnitIdSelection(EditorState& editor);
void ReadModelListSelection(EditorState& editor);
// The definition and model lists filled again from the masters (they are
// read by the start script, again at every entry to the edit state).
void FillEditDialogLists(EditorState& editor);
// Chooses a mode as its radio would (kModeNone unchecks all three): the
// other modes' selections are emptied and the dialog read and refilled.
void ChooseEditorMode(EditorState& editor, int mode);

// The option text of option bits: "TARGET", "PLAYER", "IGNORED", "BARRIER"
// for the bits set, in that order, joined by commas.
std::string OptionTextFromBits(int32_t bits);
// The bits of an option text: each word contained (any case) sets its bit.
int32_t OptionBitsFromText(const char* text);
// The number texts of the dialog's fields. A float reads the first 22
// characters as a decimal number, an integer the first 14; text that holds
// none, or a number out of range (not finite, beyond an int), reads as 0.
float FloatFromText(const std::string& text);
int32_t IntFromText(const std::string& text);
std::string TextFromFloat(float value);  // "%.3f"
// A texture's pixels (blue, green, red bytes, w x h, top row first) shrunk
// or grown to the thumbnail's 64 x 64 as 0xAARRGGBB words (nearest pixel);
// empty when the pixels are fewer than the size says.
std::vector<uint32_t> ThumbnailFromPixels(const uint8_t* bgr, size_t bytes, int w, int h);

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
