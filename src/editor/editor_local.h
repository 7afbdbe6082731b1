// editor_local.h -- the editor's internals shared among its files, and
// the tests' view of them. The rest of the program sees editor_public.h.
//
// The editor's files, and how a step runs through them:
//   editor_host.cpp     the calls the main window holds the editor by
//   editor_core.cpp     set-up, the edit state's entry and each step: the
//                       watch on the files, the camera, the mode keys, then
//                       the active tool's step
//   editor_view.cpp     the step's input words, the grid and the pick (what
//                       lies under the cursor, one picker per kind)
//   editor_gesture.cpp  the selection record and RunGesture: one routine for
//                       area, Tab, clicks, grab, drag, drop, wheel, keys, Del
//                       and Esc, run with the active tool's GestureKind row
//   editor_units.cpp    the Unit, Path and Map tools: each its row (what it
//   editor_paths.cpp      picks, moves, records and deletes) and its own
//   editor_map.cpp        click (place a unit, draw a path, fill an area), and
//                         its dialog (the unit and path lists, the map
//                         tool's move-and-turn of the whole scene)
//   editor_dialog.cpp   the edit dialog (104) and the edit values it shows
//   editor_undo.cpp     the undo history: records pushed by the tools, undo
//                       and redo
//   editor_files.cpp    open, save and watch the placement and the terrain
//   editor_draw.cpp     the paths, cursors, grid and selection on screen
#pragma once

#include <set>
#include <vector>

#include "editor/editor_public.h"
#include "platform/platform_dialogs.h"
#include "platform/platform_ui.h"

namespace render {
class CMesh;
class DisplayObject;
}  // namespace render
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
// The editor camera's field of view, 35 degrees (radians).
constexpr float kEditorFov = 35.0f * 3.1415927f / 180.0f;

// The active tool: which of the three editing modes the edit dialog's
// radios chose (Unit Editor, Path Editor, Map Editor), or none. The
// numbers are the radios' order; they index the modes' steps and rows.
// (Not the program's EditorMode, which says whether the editor runs.)
enum class EditorTool : int32_t {
  None = 0,
  Units = 1,  // Unit Editor
  Paths = 2,  // Path Editor
  Map = 3,    // Map Editor
};
constexpr int kEditorToolCount = 4;

// One picked object and where it stood when the last press grabbed the
// selection: a drag carries each object from its own start.
struct EditorPick {
  render::DisplayObject* object = nullptr;  // of the selection's tool's kind
  platform::Vec3 start{};
};

// What the editor selected and grabbed: the objects of one tool at a time
// (units, path points or map objects), each with its start, so that no
// two tools' selections stand side by side and no start drifts from its
// object. Every pointer names a unit, path point or map object of the
// scene on screen: the whole record is reset by assignment before any
// placement or terrain file is read, since the new scene's units and
// objects take the same pool slots. The active tool is the editor's
// (EditorState::tool); the list and undo pick before they choose it.
struct EditorSelection {
  EditorTool tool = EditorTool::None;  // whose objects `picked` holds
  std::vector<EditorPick> picked;      // in the order picked; a null entry is a gap
  // The object a left press on the selection grabbed (a drag in progress),
  // the tool it was grabbed in, and its position at the press.
  render::DisplayObject* grabbed = nullptr;
  EditorTool grabbedTool = EditorTool::None;
  platform::Vec3 dragAnchor{kNoAnchor, kNoAnchor, kNoAnchor};
  // A step of the drag would have carried a pick past the floats' range
  // (and carried none): the drop says so.
  bool carryRefused = false;

  // The picks go unless they are `t`'s (None: all go).
  void KeepOnly(EditorTool t) {
    if (tool != t) picked.clear();
  }
  // The drag ends: nothing grabbed, no anchor.
  void LetGo() {
    grabbed = nullptr;
    grabbedTool = EditorTool::None;
    dragAnchor = platform::Vec3{kNoAnchor, kNoAnchor, kNoAnchor};
    carryRefused = false;
  }
  // The picked objects as their kind, gaps included (empty when another
  // tool's are picked), and the grabbed one (null unless of that kind).
  // Defined with the gesture routine (editor_gesture.cpp).
  std::vector<units::Unit*> Units() const;
  std::vector<units::PathPoint*> PathPoints() const;
  std::vector<world::MapObject*> MapObjects() const;
  units::Unit* GrabbedUnit() const;
  units::PathPoint* GrabbedPoint() const;
  world::MapObject* GrabbedObject() const;
  // The selection becomes these objects, each with no start yet.
  void Assign(const std::vector<units::Unit*>& units);
  void Assign(const std::vector<units::PathPoint*>& points);
  void Assign(const std::vector<world::MapObject*>& objects);
  // One more unit (another tool's picks go first).
  void Add(units::Unit* unit);
  // Takes `object` out with its start, whatever its kind.
  void Remove(const render::DisplayObject* object);
  bool Contains(EditorTool t, const render::DisplayObject* object) const;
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
  // Records of the kept file that the scene could not hold when it was read
  // (a pool or table full): a save over that file asks first, since it
  // writes fewer records than the file holds. 0 once the scene is written.
  int32_t placementLeftOut = 0;
  int32_t terrainLeftOut = 0;
  // The kept files themselves (device and number), taken when each was last
  // read or written: "is this the file being edited?" is asked of the file,
  // so every name of it ("./x.plc", its absolute path, a link, another
  // case) is known as it. Zero while no file is kept.
  platform::FileIdentity placementFile;
  platform::FileIdentity terrainFile;
  // Every file read this session that held records the scene could not,
  // with their count: a save over one of them asks first whatever the
  // scene is called now (opened, saved as another file, saved back). A
  // file forgets them once the scene is written to it or read from it
  // whole.
  struct FileWithLeftOut {
    platform::FileIdentity file;
    int32_t records = 0;
  };
  std::vector<FileWithLeftOut> filesWithLeftOut;
};

// The boxes and file choosers the editor asks through: the platform's by
// default; tests answer them instead.
struct EditorDialogs {
  void* user = nullptr;
  int (*messageBox)(void* user, const char* text, const char* caption, unsigned flags,
                    platform::Window* owner) = nullptr;
  std::string (*fileDialog)(void* user, platform::FileDialogKind kind, const char* title, const char* filter,
                            const char* initialPath) = nullptr;
  // Opens a file with the desktop's default program (a path script for an
  // outside editor); true when one took it.
  bool (*openExternally)(void* user, const char* path) = nullptr;
};

// ----------------------------------------------------------------------------
// Undo history: records (editor_undo.cpp; its functions further down)
// ----------------------------------------------------------------------------

// What a record holds a snapshot of. Empty marks the end of the redo tail.
enum class UndoKind : int32_t { Empty = 0, Unit = 1, PathPoint = 2, MapObject = 3 };

// A record's op says whether its object stands in the scene: applying an
// op-1 record deletes the object, applying an op-2 record makes it again
// from the snapshot; either way the op flips. Callers push a change as a
// pair within one editor step: the state before with kUndoBefore, then the
// change, then the state after with kUndoAfter. A new object pushes only
// its after, an object about to be deleted only its before (pushed BEFORE
// the deletion: a released unit is reset and refused by the push).
constexpr int32_t kUndoAfter = 1;
constexpr int32_t kUndoBefore = 2;

// One snapshot. Which fields count depends on the kind: units use the type,
// texts, level and options; path points the id, links, label, script and
// trigger; map objects the definition. Position, rotation (radians) and
// scale are every kind's.
struct UndoRecord {
  UndoKind kind = UndoKind::Empty;
  int32_t group = 0;                       // the editor step it was pushed in
  int32_t op = 0;                          // kUndoAfter / kUndoBefore, flipped when applied
  world::MapObjectDefinition* definition = nullptr;  // map object
  units::UnitType* unitType = nullptr;     // unit
  const void* object = nullptr;            // taken from (never used to find it again)
  // Where the object stood in its pool (unit slot, path-point slot, map
  // table entry): made again there, so that the files keep their order.
  int32_t slot = -1;
  platform::Vec3 position{}, rotation{}, scale{1, 1, 1};
  std::string team, label, groupName, pathLabel;  // unit (label: path point's too)
  uint32_t options = 0;                    // unit: its placement option bits (flags & 0x303)
  int32_t level = 0;                       // unit
  std::string script, operand1, operand2;  // path point: event script, OP1, OP2
  uint32_t command = 0;                    // path point: trigger command
  int32_t active = 0, onCurve = 0;         // path point
  int32_t id = 0, nextId = 0, prevId = 0;  // path point and its neighbours (0: none)
};

// The records done (before the cursor) and undone (from it on), and the
// group the next pushes take. Emptied whenever the scene is replaced: the
// records name unit types and map definitions of the scene they came from.
struct UndoHistory {
  std::vector<UndoRecord> records;
  int32_t cursor = 0;  // records done; the next push goes here, never below 0
  int32_t group = 0;   // the editor step now (SetUndoGroup)
};

// The editor's camera: where it stands and how it is turned (pitch, yaw,
// roll in radians; pitch -pi/2 looks straight down).
struct EditorCamera {
  platform::Vec3 position{};
  platform::Vec3 angles{};
};

// ----------------------------------------------------------------------------
// The step's input, view and cursor (editor_core.cpp, editor_view.cpp)
// ----------------------------------------------------------------------------


// Where the editor reads its input: the main window's words (null: no
// input, every key up).
struct EditorInput {
  int32_t* keys = nullptr;        // kEditorKeyCount words, by EditorKey
  EditorMouse* mouse = nullptr;
  // Whether function key F`n` (1 to 3) of the first keyboard is down; null
  // reads the world's input system.
  void* user = nullptr;
  int (*functionKeyDown)(void* user, int n) = nullptr;
};

// What the main window and the other editing parts do for the step; null
// entries do nothing.
struct EditorStepHooks {
  void* user = nullptr;
  // Posts a menu command to the main window (the Ctrl+S / Ctrl+O shortcuts).
  void (*postCommand)(void* user, uint32_t id) = nullptr;
  // A tool was chosen, after the editor and its dialog took it.
  void (*modeChosen)(void* user, EditorTool tool) = nullptr;
  // The HUD's target markers for the unit the player would be.
  void (*updateHudMarkers)(void* user, units::Unit* player) = nullptr;
};

// The editor's frame state: the screen it last saw, the virtual mouse, the
// cursor and what lies under it, the grid and the area drag. Reset with the
// editor (InitEditor); the step renews most of it every step.
struct EditorView {
  // The back buffer's size and the aspect offset of the virtual screen.
  int32_t screenWidth = 1024, screenHeight = 768;
  float aspectOffset = 0.0f;
  float fov = kEditorFov;
  // The virtual mouse: x, y on a 1024 x 768 screen centred on the origin,
  // z the wheel count; the previous step's beside it.
  platform::Vec3 mouse{}, lastMouse{};
  platform::Vec3 turnCentre{};        // the right drag turns the camera about it
  platform::Vec3 cursor{};            // (0, 0, 0) when nothing is under the mouse
  int32_t cursorValid = 0;
  // What the pick found under the cursor this step.
  units::Unit* unitUnder = nullptr;
  units::PathPoint* pointUnder = nullptr;
  world::MapObject* objectUnder[2] = {};  // filter 2's hit, filter 1's hit
  // The grid markers' positions (14 rows of 14) and the area drag's corners.
  static constexpr int kGridSide = 14;
  platform::Vec3 grid[kGridSide * kGridSide] = {};
  platform::Vec3 areaStart{}, areaEnd{};
  int32_t areaDrag = 0;               // the area drag is on this step
  // Right button: whether the wheel turned since it went down (a spin of
  // the camera, not a click), and whether its release this step is a click
  // (no spin, and a drag within the click's slack).
  int32_t wheelTurnedWithRight = 0;
  int32_t rightClick = 0;
  // The mode keys (bit n - 1 for Fn) down at the last step: a key chooses
  // its mode as it goes down.
  int32_t modeKeysDown = 0;
};

struct EditorArt;

// ----------------------------------------------------------------------------
// Edit dialog and edit values (editor_dialog.cpp)
// ----------------------------------------------------------------------------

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

// The edit values a mode's load starts from, reset by assignment: blank
// (zero pose, scale 1, no texts, not even a fresh editor's "Friend" and
// "Group0", no definitions, trigger 0, the active flag on), keeping only
// what the next fill and placement take whatever is shown: the coverage,
// the connection point and the scale variation. Each load then fills in
// its object's values and keeps what its object has no say over (see
// LoadUnitIntoEditValues, LoadPathIntoEditValues and
// LoadMapObjectIntoEditValues).
inline EditValues BlankEditValues(const EditValues& kept) {
  EditValues v;
  v.team.clear();
  v.group.clear();
  v.coverage = kept.coverage;
  v.connectionPoint = kept.connectionPoint;
  v.scaleVariation = kept.scaleVariation;
  return v;
}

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

// The editor's state: one per program in edit mode (StartEditor), attached
// to the world by InitEditor and kept for the program's life.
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
  // Why path script files were refused, each logged once a session: a
  // folder refused for every point is one line, not one a point.
  std::set<std::string> scriptRefusalsLogged;
  EditorInput input;                    // set by the main window
  EditorStepHooks hooks;
  EditorView view;
  // Its models, textures and markers (editor_draw.cpp); null without a
  // renderer.
  std::shared_ptr<EditorArt> art;
  UndoHistory undo;                     // emptied on every scene read and edit-state entry
  // The edit dialog's share: the tool its radios chose, the open
  // dialog (null before OpenEditDialog, and in tests that run without it)
  // and the values it edits.
  EditorTool tool = EditorTool::None;
  platform::Dialog* dialog = nullptr;
  EditValues edit;
  // The object whose values the dialog shows (of `shownTool`'s kind), null
  // while it shows none: set by the loads (LoadUnitIntoEditValues and its
  // kin), cleared by ShowNoObjectInDialog. FollowSelectionInDialog keeps it
  // one of the selection.
  render::DisplayObject* shown = nullptr;
  EditorTool shownTool = EditorTool::None;
  // Set while the dialog's procedure fills its own controls: the commands
  // that filling sends are not the user's.
  bool dialogFilling = false;
};

// ----------------------------------------------------------------------------
// Set-up and the world's entries (editor_core.cpp)
// ----------------------------------------------------------------------------

// Empties the selections, the grabbed objects and the drag anchors.
void ClearEditorSelections(EditorState& editor);
// The world enters the edit state (after its reset): the selections are
// cleared and the placement file being edited, if any, is read again with
// its paths and units; the path scripts follow with the path editor.
void EnterEditState(EditorState& editor);
// The editor's step in the edit state (once per fixed step): the watch on
// the files, the mouse and the pick, the camera, the area drag, the tool
// chosen, the view and grid, the active tool's step (RunGesture with its
// row), the HUD's markers and the shortcuts.
void UpdateEditor(EditorState& editor, int step);
// Points the renderer's camera at the editor camera (35 degrees of view) and
// gives the world the editor's camera mode.
void SetEditorView(EditorState& editor);

// ----------------------------------------------------------------------------
// The step's pieces (editor_view.cpp)
// ----------------------------------------------------------------------------

// The same for the words the editor is linked to.
void AgeEditorKeyStates(EditorState& editor);
// Lays the 14 x 14 grid markers around (x, z) at `height`: spacing the
// integer part of 500 x the world's scale, at least 1 (a scale of 0 or less
// is taken as 1).
void LayEditorGrid(EditorState& editor, float x, float height, float z);
// The spacing LayEditorGrid uses at `scale`: at most kMostGridSpacing.
constexpr int kMostGridSpacing = 1 << 20;
int EditorGridSpacing(float scale);
// The grid column (or row) of `x` at `spacing`: x / spacing toward zero,
// 0 for NaN, held within the columns whose markers' coordinates stay within
// +-kMostGridCoordinate, so the grid's integers never overflow however far
// (or non-finite) the camera is.
constexpr int kMostGridCoordinate = 1 << 30;
int EditorGridColumn(float x, int spacing);
// The virtual mouse point of a window pixel on the current screen.
platform::Vec3 VirtualMouse(const EditorView& view, int32_t pixelX, int32_t pixelY);
// The ray from the camera through the virtual point (x, y): its start and a
// unit direction.
void EditorRay(const EditorState& editor, float x, float y, platform::Vec3* start, platform::Vec3* direction);
// Fills the view's under-cursor entries and cursor for the virtual point
// (x, y) and returns the cursor point ((0, 0, 0) when nothing is hit). A
// path point hit puts the cursor on the point itself.
platform::Vec3 PickUnderCursor(EditorState& editor, float x, float y);
// Centres the camera on a path point (200 x scale in front of it, the
// angles kept) and makes it the only selected point, in the path mode.
void ShowPathInEditor(EditorState& editor, units::PathPoint* point);

// ----------------------------------------------------------------------------
// Files (editor_files.cpp)
//
// The menu's file commands and the save prompts. None of them may run
// during a test run (the caller checks). A failed read leaves the kept
// name, time and changed flag as they were; a failed write clears no flag.
// ----------------------------------------------------------------------------

// Posts a menu command to the main window (nothing without one).
void PostCommand(EditorState& editor, uint32_t id);

// ----------------------------------------------------------------------------
// Edit dialog (editor_dialog.cpp)
//
// The modeless tool window (resource 104) beside the scene: the mode radios
// and the selected object's parameters. Every call below takes a null
// dialog for "none open" and then acts on the edit values and the mode
// alone, so the editor runs the same without a display.
// ----------------------------------------------------------------------------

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
// What the dialog shows when it shows no object any more (the object was
// deleted, the selection emptied, the mode changed): its position and
// turn go back to zero, and the label, path, script and trigger of the
// object it showed go too (the label also on entering the Path Editor): a
// new object takes none of them untyped. The choices for the next
// placement (definitions, team, group, level, options, scale, coverage)
// stay.
void ShowNoObjectInDialog(EditorState& editor);
// An object of a tool's kind loaded into the edit values and the dialog
// (LoadUnitIntoEditValues and its kin); null: ShowNoObjectInDialog.
void ShowObjectInDialog(EditorState& editor, EditorTool tool, render::DisplayObject* object);
// The loads note the object they show (null or one not standing: none).
void NoteShownObject(EditorState& editor, EditorTool tool, render::DisplayObject* object);
// The dialog shows an object only while it stands selected: once the
// object shown is let go or gone, however that came about (deleted, undone,
// taken out of the selection, the selection emptied, replaced by a list's
// choice), the dialog shows the first object still selected in the
// current mode, else none. Nothing when it shows none already.
void FollowSelectionInDialog(EditorState& editor);
// Chooses a tool as its radio would (None unchecks all three): the
// other modes' selections are emptied and the dialog read and refilled;
// the main window's hook hears of it. The mode keys, the mode-0 click and
// ShowPathInEditor choose through it.
void ChooseEditorMode(EditorState& editor, EditorTool tool);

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
// A number field of the edit or move-all dialog (or its option or command
// text) whose text reads as something else is given the text of what it
// reads as. True when the text was changed.
bool ShowFieldAsRead(platform::Dialog* dialog, int control);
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

// ----------------------------------------------------------------------------
// Undo history (editor_undo.cpp)
//
// Ctrl+Z undoes and Ctrl+Y redoes whole editor steps: every record pushed
// in one step (one group) goes back or forward together. Undo and redo set
// the changed flag of the file the object belongs to.
// ----------------------------------------------------------------------------

// No records, cursor 0, group 0.
void InitUndoHistory(UndoHistory& history);
// The group the following pushes take: the editor step's counter, set at
// the start of every step.
void SetUndoGroup(UndoHistory& history, int group);
// Snapshots the object at the cursor and advances it; the records past it
// (undone ones) are dropped, so an edit after an undo cuts the redo tail.
// The new cursor, or -1 and nothing recorded for a null object, a unit that
// is no longer live or hangs under another (a part or weapon), a path point
// that is not live, a map object that is not placed or hangs under another.
int PushUnitUndo(EditorState& editor, units::Unit* unit, int op);
int PushPathUndo(EditorState& editor, units::PathPoint* point, int op);
int PushMapObjectUndo(EditorState& editor, world::MapObject* object, int op);
// The live object a record names: a root unit of the record's type equal
// in pose and every recorded field, first in pool order; the path point of
// an id (0 names none); a top-level map object of the record's definition
// in the same pose. Null when none.
units::Unit* FindUnitForRecord(EditorState& editor, const UndoRecord& record);
units::PathPoint* FindPathById(EditorState& editor, int32_t id);
world::MapObject* FindMapObjectForRecord(EditorState& editor, const UndoRecord& record);
// The editor's deletion of a unit with everything under it: counted out,
// engine sound stopped, released (every reference the world and the
// selection hold cleared). RecordAndDeleteUnit pushes the unit's before
// first, while its fields are still there to snapshot: the order every
// editor deletion must keep. The push's result (-1: nothing deleted).
void DeleteEditorUnit(EditorState& editor, units::Unit* unit);
int RecordAndDeleteUnit(EditorState& editor, units::Unit* unit);

// ----------------------------------------------------------------------------
// The gestures the three modes share (editor_gesture.cpp)
//
// One routine runs a mode's step for whichever mode's row it is given, as
// the scene files' rows serve their reading and writing: the area released,
// Tab, the click, the right click, the press that grabs, the drag and its
// drop, the wheel, the arrow and page keys, Del and Esc. A row holds what
// differs: how its objects are told alive and found under the cursor, its
// undo record and file, and its own rules as hooks (the unit placed, the
// path drawn, split and joined, the area filled, the map's spatial tree).
// ----------------------------------------------------------------------------

// What moved a mode's objects (an after-move hook tells them apart).
enum class GestureMove { Snap, Drop, Keys, Turn };

// When the dialog shows the grabbed object during a drag.
enum class GrabbedShown {
  AtDrop,         // only when the drag is let go (map objects)
  WhileDragging,  // every step the cursor carries it (path points)
  AfterMoving,    // every step it stands away from the anchor (units)
};

struct GestureKind {
  EditorTool tool;
  int32_t EditorFiles::*modified;  // the file its edits change
  // An object that stands in the scene and may be moved on its own.
  bool (*live)(const render::DisplayObject* object);
  // The object a selection takes for `object` (a part's top); null: itself.
  render::DisplayObject* (*root)(render::DisplayObject* object);
  // What a click acts on and (null: the same) what a press grabs.
  render::DisplayObject* (*under)(EditorState& editor);
  render::DisplayObject* (*grabUnder)(EditorState& editor);
  // The kind's own move (a unit tells its grid) and undo record.
  void (*setPosition)(render::DisplayObject* object, const platform::Vec3& at);
  int (*pushUndo)(EditorState& editor, render::DisplayObject* object, int op);
  // Into the edit values and the dialog.
  void (*load)(EditorState& editor, render::DisplayObject* object);
  // Its rules:
  bool snapsAngles;       // Tab squares the angles too
  bool turnsByWheel;      // Shift/Ctrl and the wheel turn the selection
  bool showsUnmoved;      // the dialog shows the object after a gesture that moved nothing
  bool keysSkipStill;     // a key move that leaves an object where it was records nothing
  bool shiftFills;        // Shift and the left button draw a fill, not a selection or grab
  bool rightClickFirst;   // the right click acts before the left click in a step
  bool rightClickEmpties; // the right click's deletion empties the selection first
  GrabbedShown grabbedShown;
  // Hooks (null: nothing). The position Tab snapped to, settled (a unit is
  // set down on the map); each object moved, between its two records; all
  // that moved (object and start) after the last record; the left button
  // released after a drag (the area); a click on no object; what a right
  // click deletes (null hook: `under` without Ctrl); an object deleted; the
  // deletions done; the placement preview at the cursor.
  void (*settleSnapped)(EditorState& editor, render::DisplayObject* object, platform::Vec3* at);
  void (*moved)(EditorState& editor, render::DisplayObject* object, GestureMove how);
  void (*afterMoves)(EditorState& editor, const std::vector<EditorPick>& moved, GestureMove how);
  void (*areaReleased)(EditorState& editor, bool shift, bool ctrl);
  void (*clickOnNothing)(EditorState& editor, bool shift, bool ctrl);
  render::DisplayObject* (*rightClickTarget)(EditorState& editor, render::DisplayObject* under, bool ctrl);
  void (*remove)(EditorState& editor, render::DisplayObject* object);
  void (*afterRemove)(EditorState& editor, size_t removed);
  void (*preview)(EditorState& editor, int32_t drag, bool shift, render::DisplayObject* under);
};

// The rows of the three modes, each defined beside its mode's step, and
// the row of a mode (null for none).
extern const GestureKind kUnitGesture, kPathGesture, kMapGesture;
const GestureKind* GestureOf(EditorTool tool);
// A mode's step: its gestures in their order, for the row's objects. The
// other tools' picks go at its end.
void RunGesture(EditorState& editor, const GestureKind& kind);
// The selection's live objects of the kind (empty when another's are picked).
std::vector<render::DisplayObject*> LivePicks(const EditorState& editor, const GestureKind& kind);
// add 0: the selection becomes the object (its root) alone, a null object
// empties it; add 1: it is appended unless already picked (then -1). The
// object picked is loaded into the edit values. The new count, else -1.
int PickObject(EditorState& editor, const GestureKind& kind, render::DisplayObject* object, int add);
void MarkChanged(EditorState& editor, const GestureKind& kind);

// True when every position and angle a move or turn would give is finite;
// otherwise the box says the move is refused, and the caller moves nothing.
bool MovesStayFinite(EditorState& editor, const std::vector<platform::Vec3>& results);
// That box alone.
void RefuseUnboundedMove(EditorState& editor);

// A move in the camera's terms (x across, z ahead, as on the screen of the
// unturned camera) turned by its yaw.
platform::Vec3 TurnByYaw(const EditorCamera& camera, const platform::Vec3& move);
// The arrow and page keys pressed this step as a move: 10 x scale each
// (Right -x, Left +x, Up -z, Down +z, Page Up +y, Page Down -y), turned by
// the camera's yaw, Ctrl a tenth, Shift ten times (both: once). False when
// none was pressed or they cancel.
bool KeyMove(const EditorState& editor, platform::Vec3* move);

// The area drawn by the area drag, in the camera yaw's frame: its axes and
// its extent along each from the area's start (signed as drawn).
struct EditorArea {
  platform::Vec3 start{}, across{}, ahead{};
  float ex = 0.0f, ez = 0.0f;
  bool Drawn() const { return ex != 0.0f && ez != 0.0f; }
  // Whether an offset from the start lies over the area, within `half`
  // of its height.
  bool Holds(const platform::Vec3& offset, float half) const;
};
EditorArea AreaOf(const EditorState& editor);

// ----------------------------------------------------------------------------
// Unit editing (editor_units.cpp)
//
// The Unit Editor's step and what it and the unit list do to the scene's
// root units (a part or weapon hanging under another unit is never
// selected, listed or recorded on its own). Every change pushes its undo
// records in the step it is made and marks the placement changed.
// ----------------------------------------------------------------------------

// The unit list (resource 111): one row per root unit, several selectable.
constexpr int kUnitListControl = 1310;

// The Unit Editor's step: RunGesture with the units' row. Its own rules:
// a click on the ground places one of the chosen definitions (bound to a
// labelled path point there), a unit dropped or moved by the keys is bound
// anew to the point it stands on, Tab sets it down on the map, and the
// chosen definition is previewed at the cursor.
void UpdateUnitEditMode(EditorState& editor, int step);
// add 0: the selection becomes this unit alone (a null unit empties it);
// add 1: the unit is appended unless already selected (then -1). A unit
// selected is loaded into the edit values. The new count, else -1.
int SelectUnit(EditorState& editor, units::Unit* unit, int add);
int IsUnitSelected(const EditorState& editor, const units::Unit* unit);
// The unit's pose, texts, level, option bits and type into the edit values
// (null: zeros and empty texts, the chosen definitions kept); a unit's own
// type becomes the only chosen definition. The scale, model, script and
// trigger values go back to a fresh editor's; the dialog is filled again.
void LoadUnitIntoEditValues(EditorState& editor, units::Unit* unit);
// The edit dialog's Apply in the Unit Editor: the one selected unit takes
// the dialog's values, or is placed anew when another definition is
// chosen. 1 changed; 0 nothing (several selected: a box says so).
int ApplyDialogToUnits(EditorState& editor);
// Unbinds the unit and binds it to a labelled path point within 0.01 of
// its position: it stands on the point, turned along the path, with the
// point's label as its path label. The point, or null when none.
units::PathPoint* BindUnitToPathAt(EditorState& editor, units::Unit* unit);
// Every unit bound to the point stands on it, turned along the path. With
// `previous` (the point's position before a move) each such unit, and the
// units bound to the points up to two links either side, are recorded
// before and after; without, each unit that moves is, except `open`: the
// unit being placed or moved, whose own after record takes its place.
void ReplaceUnitsOnPathPoint(EditorState& editor, units::PathPoint* point, const platform::Vec3* previous,
                             const units::Unit* open = nullptr);
int UnitListDialogProc(platform::Dialog* dialog, platform::DialogMessage message, int control);
// A row of the unit list: "[%03d]%16s(%s) ( %.2f , %.2f , %.2f )".
std::string UnitListRow(const units::Unit& unit);

// ----------------------------------------------------------------------------
// Map editing (editor_map.cpp)
//
// The Map Editor's step and what it does to the terrain's map objects. An
// object placed under another (a child) is never selected or recorded on
// its own: what reaches it goes to its top object. Every change pushes its
// undo records in the step it is made and marks the terrain changed; the
// spatial tree is built again once after placements, moves and deletions.
// ----------------------------------------------------------------------------

// The Map Editor's step: RunGesture with the map's row. Its own rules: a
// Shift drag fills the area at random (so Shift neither selects nor grabs),
// a click places a chosen model snapped to a connection point within 25 x
// scale, Ctrl and a click on nothing else toggle the ground piece, the
// right click deletes even with Ctrl, every move carries the lights along
// and builds the spatial tree again, and the model is previewed.
void UpdateMapEditMode(EditorState& editor, int step);
// As the unit selection: add 0 makes the object (its top object) the only
// one selected, add 1 appends it unless already there (-1). The new count,
// else -1. The object selected is loaded into the edit values.
int SelectMapObject(EditorState& editor, world::MapObject* object, int add);
int IsMapObjectSelected(const EditorState& editor, const world::MapObject* object);
// The object's pose, scale and definition into the edit values (null:
// zeros, scale 1, no model); the unit, path and trigger values are
// cleared; the dialog is filled again.
void LoadMapObjectIntoEditValues(EditorState& editor, world::MapObject* object);
// The edit dialog's Apply in the Map Editor: the one selected object takes
// the dialog's position, rotation and scale, or is placed anew when another
// model is chosen. 1 changed; 0 nothing (several selected: a box says so).
int ApplyDialogToMapObjects(EditorState& editor);
// The random fill of the area between the view's area start and end (in
// the camera yaw's frame): up to 200 tries of a chosen model at random,
// a quarter turn, the edit scale (each axis times 0.8 to 1.2 with scale
// variation), inside the area, dropped onto what lies under it and kept
// only when it overlaps no other object, until the models kept cover the
// coverage share of the area. Draws on the world's random generator. The
// objects kept.
int FillAreaAtRandom(EditorState& editor);

// Moves and turns the whole scene: every root unit, path point and top map
// object is turned by `rotation` (radians: pitch, yaw, roll) about the
// origin, then moved by `move`; what hangs under them rides along once.
// Recorded as one undo step; both files marked changed; the spatial tree
// built again. The objects carried.
int MoveRotateAll(EditorState& editor, const platform::Vec3& move, const platform::Vec3& rotation);
int MoveRotateAllDialogProc(platform::Dialog* dialog, platform::DialogMessage message, int control);

// ----------------------------------------------------------------------------
// Path editing (editor_paths.cpp)
//
// The Path Editor's step and what it and the path list do to the scene's
// paths. A path the editor builds alternates control and on-curve points,
// beginning and ending with a control point, each on-curve point halfway
// between its two neighbours. Every change pushes its undo records in the
// step it is made and marks the placement changed.
// ----------------------------------------------------------------------------

// The path list (resource 110): one row per labelled point and per
// unlabelled start of a path, several selectable.
constexpr int kPathListControl = 1300;
// The folder the path scripts are written to for an outside editor.
constexpr const char* kPathScriptFolder = "tmp\\";

// The Path Editor's step: RunGesture with the paths' row. Its own rules: a
// click on nothing draws a new path, a drop splits and joins, every move
// re-centres the chains and stands their units again, a deletion keeps
// the path well formed (DeletePathPoint); a point has no turn and no
// wheel.
void UpdatePathEditMode(EditorState& editor, int step);
// A fresh point from the world's pool: a random tint, the next path id.
// Null without a world or when the pool cannot grow.
units::PathPoint* NewPathPoint(EditorState& editor);
// A new point at `at`, linked between `after` and its next point, or
// (without `after`) between `before` and its previous point, or alone.
units::PathPoint* AddPathPoint(EditorState& editor, const platform::Vec3& at, units::PathPoint* after,
                               units::PathPoint* before);
// As the unit selection: add 0 makes the point the only one (null empties),
// add 1 appends it unless already there (-1). The point is loaded into the
// edit values. The new count, else -1.
int SelectPath(EditorState& editor, units::PathPoint* point, int add);
int IsPathSelected(const EditorState& editor, const units::PathPoint* point);
// The point's position, label, script, trigger and active flag into the
// edit values (null: empty ones); the unit and map values go back to
// none; the outside-edit button is enabled only for a point.
void LoadPathIntoEditValues(EditorState& editor, units::PathPoint* point);
// The edit dialog's Apply in the Path Editor: the one selected point takes
// the dialog's values. A new label another point bears (any case) is
// refused with a box and nothing changes (a label the point bore already,
// though a placement file gave it to another point too, is kept). 1
// changed; 0 nothing (several selected or a label refused: a box).
int ApplyDialogToPath(EditorState& editor);
// Every on-curve point of the point's chain goes back between its links,
// each one that moves recorded around its move, except `open`: a point
// whose before is recorded and whose after will take the new place; the
// placement is marked changed.
void RecentreChain(EditorState& editor, units::PathPoint* point, const units::PathPoint* open = nullptr);
// Deletes a point as a path must lose it to stay well formed: the points
// beside it go with it, or it stays as the other kind of point between
// their outer neighbours (the inverse of a split). D itself when it stays,
// else null.
units::PathPoint* DeletePathPoint(EditorState& editor, units::PathPoint* point);
// Joins a moved end point onto another end point within 0.01 of it that is
// more than 4 links away along its own chain (or on another chain): the
// moved point goes, its neighbour links to the other, whose chain is
// turned round when both ends face the same way. The point kept, or null.
units::PathPoint* JoinPathEnds(EditorState& editor, units::PathPoint* point);
// The path scripts an outside editor has open (their files exist) brought
// up to date: one point's, or every live point's when null. With rewrite
// the file is written again from the point's script. 1.
int WritePathScriptsToTemp(EditorState& editor, units::PathPoint* point, int rewrite,
                           const platform::FileTime* time);
// The first selected point's script written to its file (a labelled point
// only) and opened with the desktop's default program. 1 written.
int EditPathScriptExternally(EditorState& editor);
// The first point whose script file was written since it was last read is
// offered for a reload (Yes: recorded and read; No: not asked again until
// the file changes again). 1 when one was offered.
int ReloadChangedPathScript(EditorState& editor);
int PathListDialogProc(platform::Dialog* dialog, platform::DialogMessage message, int control);
// A row of the path list: "[%03d]%16s ( %.2f , %.2f , %.2f )".
std::string PathListRow(const units::PathPoint& point);


// The caption of the editor's boxes.
constexpr const char* kEditorCaption = "Tarnwick";
constexpr float kPi = 3.1415927f;
constexpr float kDegree = 0.017453292f;
// A release is a click when the mouse moved at most this far (window
// pixels) while the button was held; farther is a drag.
constexpr int32_t kClickSlack = 5;
// Unscaled distances the editing modes share, each times the world's scale:
// the arrow keys' step, the Tab snap's grid, how far back the lists (and
// ShowPathInEditor) put the camera from what they show, and half the
// height of the area selection.
constexpr float kKeyStep = 10.0f;
constexpr float kSnapGrid = 10.0f;
constexpr float kListViewBack = 200.0f;
constexpr float kAreaHalfHeight = 50.0f;
// Path boxes are drawn at a size that follows their distance, so they keep
// their size on screen: their scale per unit of distance, for on-curve
// points and control points. The pick finds a point by the box drawn for it.
constexpr float kOnCurveBoxRate = 0.005f;
constexpr float kControlBoxRate = 0.01f;
// Tab squares angles (the selection's and the camera's) to multiples of
// this (radians).
constexpr float kSnapAngle = 5.0f * kDegree;

// The OK (1) and Cancel (2) buttons of the editor's modal dialogs: OK runs
// `ok` and ends the dialog with 1, Cancel ends it with 0. 1 when `control`
// was one of them.
template <typename Ok>
int EndOnOkOrCancel(platform::Dialog* dialog, int control, Ok ok) {
  if (control == 1) {
    ok();
    platform::EndDialog(dialog, 1);
    return 1;
  }
  if (control == 2) {
    platform::EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

// A box through the editor's own answerer (tests) or the platform's.
int AskUser(EditorState& editor, const char* text, const char* caption, unsigned flags, platform::Window* owner);

inline bool SameVec(const platform::Vec3& a, const platform::Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The world's scale factor as the editor uses it: 1 without a world, and
// for a scale of 0 or less.
float ScaleOf(const EditorState& editor);

// The key words as a step reads them: every key up without a window.
struct Keys {
  const int32_t* words;
  int32_t Word(EditorKey k) const { return words ? words[int(k)] : 0; }
  bool Pressed(EditorKey k) const { return (Word(k) & kEditorPressed) != 0; }
  bool Held(EditorKey k) const { return (Word(k) & kEditorHeld) != 0; }
  bool Released(EditorKey k) const { return (Word(k) & kEditorReleased) != 0; }
  // Pressed in this step as a chord with Ctrl (Shift): the press's own
  // event said so, or the modifier is held now.
  bool PressedWithCtrl(EditorKey k) const {
    return Pressed(k) && ((Word(k) & kEditorPressedWithCtrl) != 0 || Held(EditorKey::Ctrl));
  }
  bool PressedWithShift(EditorKey k) const {
    return Pressed(k) && ((Word(k) & kEditorPressedWithShift) != 0 || Held(EditorKey::Shift));
  }
};

// ----------------------------------------------------------------------------
// editor_view.cpp
// ----------------------------------------------------------------------------

// The topmost unit over a part or weapon (the unit itself when it hangs
// under none), the top map object over a child, and whether `unit` is
// `root` or hangs under it at any depth.
units::Unit* RootUnit(units::Unit* unit);
world::MapObject* RootObject(world::MapObject* object);
bool IsUnder(const units::Unit* unit, const units::Unit* root);
// The camera's right, up and forward vectors (any may be null).
void CameraFrame(const EditorCamera& camera, platform::Vec3* right, platform::Vec3* up, platform::Vec3* forward);
// From a new path's on-curve point to its last control point: 100 x scale
// along the screen's right (the first control point lies as far the other
// way).
platform::Vec3 NewPathReach(const EditorState& editor);
// The target layer's height: the grid's middle marker (row 7, column 8).
float EditorGridHeight(const EditorState& editor);

// ----------------------------------------------------------------------------
// editor_draw.cpp
// ----------------------------------------------------------------------------

// Loads the editor's models and textures and gives the grid markers and the
// area marker their model (InitEditor; nothing without a renderer). A file
// that does not load is logged; the editor works without its picture.
void LoadEditorArt(EditorState& editor);
// Moves the grid's display objects to the grid's positions.
void PlaceGridMarkers(EditorState& editor);
// The area marker: placed at the area start, turned by the camera's yaw,
// spanning the area (Ctrl: the second texture); or hidden (scale 0).
void PlaceAreaMarker(EditorState& editor, bool ctrl);
void HideAreaMarker(EditorState& editor);
// The Unit Editor's cursor: `model` shown at `at`, turned and scaled; or
// hidden. Drawn with the blinking selection in the Unit Editor.
void PlaceUnitCursor(EditorState& editor, render::CMesh* model, const platform::Vec3& at,
                     const platform::Vec3& angles, const platform::Vec3& scale);
void HideUnitCursor(EditorState& editor);

}  // namespace editor
