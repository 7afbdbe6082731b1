// editor_dialog.cpp -- the edit dialog (resource 104): the mode radios, the
// edit values in and out of its controls, the choices its combos offer, the
// number and option texts, and the thumbnail of the chosen definition.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "editor/editor_public.h"
#include "platform/platform_ui.h"
#include "render/render_public.h"
#include "units/units_public.h"
#include "world/world_public.h"

namespace editor {

using core::Sjis;
using platform::Dialog;
using platform::DialogMessage;

namespace {

// Degrees to radians as the placement files turn them.
constexpr float kRadiansPerDegree = 0.017453292f;
// The longest number texts read (the rest is ignored).
constexpr size_t kFloatTextChars = 22;
constexpr size_t kIntTextChars = 14;
constexpr int32_t kCoverageLeast = 20, kCoverageMost = 100;

// The labels of the dialog's fields: each shows with the control it names.
enum : int {
  kLabelPos = 1240,
  kLabelRot,
  kLabelScale,
  kLabelId,
  kLabelLabel,
  kLabelGroup,
  kLabelTeam,
  kLabelOption,
  kLabelPath,
  kLabelLevel,
  kLabelModel,
  kLabelCoverage,
  kLabelPercent,
  kLabelCommand,
  kLabelOperand1,
  kLabelOperand2,
  kLabelScript,
};

// Modes as bits: which modes show a control.
constexpr unsigned Modes(std::initializer_list<int> modes) {
  unsigned bits = 0;
  for (int m : modes) bits |= 1u << m;
  return bits;
}

// The controls that only some modes show (hidden in the others).
struct ModeControl {
  int control;
  unsigned modes;
};
const ModeControl kShownIn[] = {
    {kEdUnitList, Modes({1})},        {kLabelId, Modes({1})},
    {kEdThumbnail, Modes({1, 3})},    {kEdLabel, Modes({1, 2})},
    {kLabelLabel, Modes({1, 2})},     {kEdGroup, Modes({1})},
    {kLabelGroup, Modes({1})},        {kEdTeam, Modes({1})},
    {kLabelTeam, Modes({1})},         {kEdOption, Modes({1})},
    {kLabelOption, Modes({1})},       {kEdPath, Modes({1})},
    {kLabelPath, Modes({1})},         {kEdLevel, Modes({1})},
    {kLabelLevel, Modes({1})},        {kEdModelList, Modes({3})},
    {kLabelModel, Modes({3})},        {kEdCoverage, Modes({3})},
    {kLabelCoverage, Modes({3})},     {kLabelPercent, Modes({3})},
    {kEdConnectionPoint, Modes({3})}, {kEdScaleVariation, Modes({3})},
    {kEdCommand, Modes({2})},         {kLabelCommand, Modes({2})},
    {kEdOperand1, Modes({2})},        {kLabelOperand1, Modes({2})},
    {kEdOperand2, Modes({2})},        {kLabelOperand2, Modes({2})},
    {kEdActiveScript, Modes({2})},    {kEdScript, Modes({2})},
    {kLabelScript, Modes({2})},       {kEdEditOutside, Modes({2})},
};
// The three fields of a row that some modes grey (shown always).
const ModeControl kEnabledIn[] = {
    {kEdPosX, Modes({1, 2, 3})},
    {kEdRotX, Modes({1, 3})},
    {kEdScaleX, Modes({3})},
};

// The dialog's title and its mode box's text, by mode.
struct ModeTitle {
  const char* title;
  const char* box;
};
const ModeTitle kModeTitles[] = {
    {"未選択（ラジオボタンを選択してください）", ""},
    {"ユニット編集ダイアログ", "Unit Information"},
    {"パス編集ダイアログ", "Path Information"},
    {"マップ編集ダイアログ", "Map Information"},
};

// The combos' fixed choices, before those the scene uses.
const char* const kTeamChoices[] = {"Friend", "Enemy"};
const char* const kLabelChoices[] = {"Player", "Friend", "Enemy"};
const char* const kGroupChoices[] = {"GroupPlayer", "GroupFriend", "GroupEasy", "GroupNormal", "GroupHard"};
const char* const kOptionChoices[] = {"PLAYER", "TARGET"};

// The option words by bit, in the order the text lists them.
struct OptionWord {
  int32_t bit;
  const char* word;
};
const OptionWord kOptionWords[] = {
    {kOptionTarget, "TARGET"},
    {kOptionPlayer, "PLAYER"},
    {kOptionIgnored, "IGNORED"},
    {kOptionBarrier, "BARRIER"},
};

EditorState* StateOf(Dialog* dialog) { return static_cast<EditorState*>(platform::GetDialogUser(dialog)); }

// Whether `text` holds `word`, letters compared without regard to case.
bool ContainsWord(const char* text, const char* word) {
  size_t n = std::strlen(word);
  for (const char* p = text; *p; p++) {
    size_t i = 0;
    while (i < n && p[i] && std::toupper(static_cast<unsigned char>(p[i])) == word[i]) i++;
    if (i == n) return true;
  }
  return false;
}

// Appends `text` to a list of choices unless it is empty or there already.
void AddChoice(std::vector<std::string>* choices, const char* text) {
  if (!text || !*text) return;
  if (std::find(choices->begin(), choices->end(), text) == choices->end()) choices->push_back(text);
}

// A combo's choices replaced, its text set (a choice equal to the text is
// not selected: the combo's text is what counts).
void FillCombo(Dialog* d, int control, const std::vector<std::string>& choices, const std::string& text) {
  platform::ClearItems(d, control);
  for (const std::string& c : choices) platform::AddItem(d, control, c.c_str());
  platform::SetControlText(d, control, text.c_str());
}

// The live units of the scene a list shows: root units with a type.
template <typename Each>
void ForEachRootUnit(world::GameWorld& world, Each each) {
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
    units::Unit* u = world::GetUnitAt(world, slot);
    if (u && u->type && !units::GetUnitParent(*u)) each(*u);
  }
}

template <typename Each>
void ForEachPathPoint(world::GameWorld& world, Each each) {
  if (!world.pathPoints) return;
  for (int slot = 0; slot < units::CountPathPoints(*world.pathPoints); slot++)
    if (units::PathPoint* p = units::GetPathPointAt(*world.pathPoints, slot)) each(*p);
}

// The names a zero-separated list holds (ended by an empty name).
std::vector<std::string> SplitNames(const std::vector<char>& buffer) {
  std::vector<std::string> names;
  for (size_t i = 0; i < buffer.size() && buffer[i];) {
    names.emplace_back(&buffer[i]);
    i += names.back().size() + 1;
  }
  return names;
}

std::vector<std::string> UnitTypeNames(world::GameWorld& world) {
  if (!world.unitDatabase) return {};
  int bytes = units::ListUnitTypeNames(*world.unitDatabase, nullptr);
  if (bytes <= 0) return {};
  std::vector<char> buffer(size_t(bytes) + 1, 0);
  units::ListUnitTypeNames(*world.unitDatabase, buffer.data());
  return SplitNames(buffer);
}

std::vector<std::string> MapDefinitionNames(world::GameWorld& world) {
  if (!world.map) return {};
  int bytes = world::ListMapDefinitionNames(world, nullptr);
  if (bytes <= 0) return {};
  std::vector<char> buffer(size_t(bytes) + 1, 0);
  world::ListMapDefinitionNames(world, buffer.data());
  return SplitNames(buffer);
}

// The rows of a multi-select list that are selected, as texts.
std::vector<std::string> SelectedRows(const Dialog* d, int control) {
  std::vector<std::string> rows;
  for (int row = 0; row < platform::GetItemCount(d, control); row++)
    if (platform::IsItemSelected(d, control, row)) rows.push_back(platform::GetItemText(d, control, row));
  return rows;
}

// Selects exactly the rows whose text is one of `names`.
void SelectNamedRows(Dialog* d, int control, const std::vector<std::string>& names) {
  for (int row = 0; row < platform::GetItemCount(d, control); row++) {
    std::string text = platform::GetItemText(d, control, row);
    platform::SetItemSelected(d, control, row, std::find(names.begin(), names.end(), text) != names.end());
  }
}

// The thumbnail from a texture's pixels, or a blank one without them.
void ShowThumbnail(EditorState& editor, render::TextureHolder* texture) {
  std::vector<uint32_t> argb;
  render::GraphicsSystem* gs = editor.world ? editor.world->graphics : nullptr;
  if (gs && texture && texture->texture) {
    int bytes = texture->ReadAllTexturePixels(*gs, nullptr);
    if (bytes > 0) {
      std::vector<uint8_t> bgr(static_cast<size_t>(bytes));
      if (texture->ReadAllTexturePixels(*gs, bgr.data()) == bytes)
        argb = ThumbnailFromPixels(bgr.data(), bgr.size(), texture->width, texture->height);
    }
  }
  platform::SetControlPicture(editor.dialog, kEdThumbnail, argb, argb.empty() ? 0 : kThumbnailSize,
                              argb.empty() ? 0 : kThumbnailSize);
}

// The command number at the start of a command row ("05:ID_APPEAR"); a
// number outside the table reads as 0 (no command), as the trigger lists
// hold one list per row.
int32_t CommandFromText(const std::string& text) {
  int32_t command = IntFromText(text);
  return command >= 0 && command < units::kTriggerCommandCount ? command : 0;
}

std::string CommandRow(int code) {
  char row[64];
  std::snprintf(row, sizeof row, "%02d:%s", code, units::TriggerCommandTable[code].keyword);
  return row;
}

// OP1's choices for a command: unit type keys for the commands that name a
// type, else the labels of the scene's units.
void FillOperandChoices(EditorState& editor, int32_t command) {
  std::vector<std::string> choices;
  world::GameWorld* world = editor.world;
  if (world && (command == units::kTriggerIdAppear || command == units::kTriggerIdDisappear)) {
    if (world->unitDatabase)
      for (const auto& type : world->unitDatabase->types)
        if (type) AddChoice(&choices, type->key.c_str());
  } else if (world) {
    ForEachRootUnit(*world, [&](units::Unit& u) { AddChoice(&choices, units::GetUnitLabel(u)); });
  }
  FillCombo(editor.dialog, kEdOperand1, choices, platform::GetControlText(editor.dialog, kEdOperand1));
}

// The radios' command: the other modes' selections go, then the dialog
// follows the mode.
// A new mode shows its own selection's object, or none: the numbers of
// the object the other mode had selected belong to nothing in this one.
void OnModeRadio(EditorState& editor, int control) {
  const EditorTool before = editor.tool;
  const EditorTool tool = control == kEdUnitRadio   ? EditorTool::Units
                          : control == kEdPathRadio ? EditorTool::Paths
                                                    : EditorTool::Map;
  editor.selection.KeepOnly(tool);
  SetEditorModeDialog(editor);
  ReadEditDialog(editor);
  const EditorSelection& s = editor.selection;
  if (editor.tool != before)
    ShowObjectInDialog(editor, editor.tool, s.tool == editor.tool && !s.picked.empty() ? s.picked.front().object : nullptr);
  else
    FillEditDialog(editor);
}

// The dialog changes the scene only in the edit state (during a test run
// the scene is the game's) and never while a mouse button is held over the
// view (a drag or a turn is going on).
bool DialogMayAct(const EditorState& editor) {
  if (editor.world && editor.world->state != world::WorldState::Edit) return false;
  return !AnyMouseButtonHeld(editor.input.keys);
}

// The radios show the mode the editor is in (after a refused click).
void ShowModeRadios(EditorState& editor) {
  platform::SetCheck(editor.dialog, kEdUnitRadio, editor.tool == EditorTool::Units);
  platform::SetCheck(editor.dialog, kEdPathRadio, editor.tool == EditorTool::Paths);
  platform::SetCheck(editor.dialog, kEdMapRadio, editor.tool == EditorTool::Map);
}

}  // namespace

// [SECTION] Texts

std::string OptionTextFromBits(int32_t bits) {
  std::string text;
  for (const OptionWord& w : kOptionWords) {
    if (!(bits & w.bit)) continue;
    if (!text.empty()) text += ',';
    text += w.word;
  }
  return text;
}

int32_t OptionBitsFromText(const char* text) {
  int32_t bits = 0;
  if (!text) return 0;
  for (const OptionWord& w : kOptionWords)
    if (ContainsWord(text, w.word)) bits |= w.bit;
  return bits;
}

float FloatFromText(const std::string& text) {
  std::string head = text.substr(0, kFloatTextChars);
  const char* p = head.c_str();
  while (*p == ' ' || *p == '\t') p++;
  // Decimal only: after a sign, a digit or a point must come (no "inf",
  // "nan" or hexadecimal, which the C reader would take).
  const char* q = p + (*p == '+' || *p == '-');
  if (!std::isdigit(static_cast<unsigned char>(*q)) && *q != '.') return 0.0f;
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) return 0.0f;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(p, &end);
  if (end == p || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 3.4028234e38) return 0.0f;
  // "-0" is 0: a zero carries no minus into the object or its file.
  return v == 0.0 ? 0.0f : float(v);
}

int32_t IntFromText(const std::string& text) {
  std::string head = text.substr(0, kIntTextChars);
  const char* p = head.c_str();
  while (*p == ' ' || *p == '\t') p++;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return 0;
  return int32_t(v);
}

std::string TextFromFloat(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", double(value));
  // A value shown as zero is shown as 0.000, not "-0.000" (negative zero,
  // or a negative value too small for three decimals).
  if (text[0] == '-' && std::strtod(text, nullptr) == 0.0) return text + 1;
  return text;
}

namespace {

// Whether the number reader takes the whole of `text` (blanks around it
// aside) as the number it spells, `value`: "12abc", "abc", "", "3.9" for
// an integer, "-0", "1e39" or "0x10" are read as another number, or as
// none.
bool ReadsAsSpelled(const std::string& text, size_t limit, bool integer, double value) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos || text.size() > limit) return false;
  std::string body = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  if (body[0] == '-' && value == 0.0) return false;
  const char* p = body.c_str();
  char* end = nullptr;
  errno = 0;
  double spelled = integer ? double(std::strtoll(p, &end, 10)) : std::strtod(p, &end);
  if (errno == ERANGE || end != p + body.size()) return false;
  return integer ? spelled == value : float(spelled) == float(value) && std::fabs(spelled) <= 3.4028234e38;
}

}  // namespace

bool ShowFieldAsRead(platform::Dialog* d, int control) {
  const std::string text = platform::GetControlText(d, control);
  std::string shown;
  if (control >= kEdPosX && control < kEdScaleX + 3) {
    float v = FloatFromText(text);
    if (!ReadsAsSpelled(text, kFloatTextChars, false, v)) shown = TextFromFloat(v);
  } else if (control == kEdLevel || control == kEdCoverage) {
    int32_t v = IntFromText(text);
    if (control == kEdCoverage) v = std::clamp(v, kCoverageLeast, kCoverageMost);
    if (!ReadsAsSpelled(text, kIntTextChars, true, v)) shown = std::to_string(v);
  } else if (control == kEdOption) {
    std::string words = OptionTextFromBits(OptionBitsFromText(text.c_str()));
    if (words != text) shown = words;
  } else if (control == kEdCommand) {
    std::string row = CommandRow(CommandFromText(text));
    if (row != text) shown = row;
  } else {
    return false;
  }
  if (shown.empty()) return false;
  platform::SetControlText(d, control, shown.c_str());
  return true;
}

std::vector<uint32_t> ThumbnailFromPixels(const uint8_t* bgr, size_t bytes, int w, int h) {
  if (!bgr || w <= 0 || h <= 0 || bytes / 3 / size_t(w) < size_t(h)) return {};
  std::vector<uint32_t> argb(size_t(kThumbnailSize) * kThumbnailSize);
  for (int y = 0; y < kThumbnailSize; y++) {
    // The source pixel under the middle of each thumbnail pixel.
    size_t sy = (size_t(y) * 2 + 1) * size_t(h) / (2 * kThumbnailSize);
    for (int x = 0; x < kThumbnailSize; x++) {
      size_t sx = (size_t(x) * 2 + 1) * size_t(w) / (2 * kThumbnailSize);
      const uint8_t* px = bgr + (sy * size_t(w) + sx) * 3;
      argb[size_t(y) * kThumbnailSize + size_t(x)] =
          0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | uint32_t(px[0]);
    }
  }
  return argb;
}

// [SECTION] The dialog and its mode

namespace {

// Where the dialog first stands: 10 pixels from the left, and below the
// 2D layer's top 48 rows of its 768, which hold the frame counter (16 rows)
// and the mode title under it (18 rows) with room to spare.
constexpr int kDialogLeft = 10;
constexpr int kTextRows = 48;
constexpr int kLayerRows = 768;

}  // namespace

int OpenEditDialog(EditorState& editor) {
  if (editor.dialog) return 1;
  Dialog* d = platform::CreateDialog(kEditDialogResource, EditorDialogProc, &editor, editor.window);
  if (!d) {
    if (editor.world && editor.world->log)
      editor.world->log->WriteLogf(core::kLogInfo, "%s", Sjis("編集ダイアログを作成できません。\n"));
    return 0;
  }
  // At the left edge, below the frame counter and the mode title that the
  // 2D layer draws in the top left corner: its top rows (of 768) scaled to
  // the window's height.
  int width = 0, height = 0;
  if (editor.window) platform::GetWindowClientSize(editor.window, &width, &height);
  if (height <= 0) height = kLayerRows;
  platform::SetDialogPosition(d, kDialogLeft, (kTextRows * height + kLayerRows - 1) / kLayerRows);
  return 1;
}

void CloseEditDialog(EditorState& editor) {
  if (!editor.dialog) return;
  platform::DestroyDialog(editor.dialog);
  editor.dialog = nullptr;
}

EditorState::~EditorState() { CloseEditDialog(*this); }

int EditorDialogProc(Dialog* dialog, DialogMessage message, int control) {
  EditorState* editor = StateOf(dialog);
  if (!editor) return 0;
  switch (message) {
    case DialogMessage::kInit:
      // The procedure's own filling sends no commands to itself.
      editor->dialog = dialog;
      editor->dialogFilling = true;
      FillEditDialogLists(*editor);
      SetEditorModeDialog(*editor);
      FillEditDialog(*editor);
      editor->dialogFilling = false;
      return 1;
    case DialogMessage::kClose:
      // The tool window stays with the editor: its close box takes back
      // what was typed, as Cancel does.
      FillEditDialog(*editor);
      return 1;
    default: break;
  }
  if (editor->dialogFilling) return 1;
  // A field left with text the reader takes for another number (or none)
  // shows that number, which is what Apply and the next placement use.
  if (message == DialogMessage::kEditDone) {
    editor->dialogFilling = true;
    ShowFieldAsRead(dialog, control);
    editor->dialogFilling = false;
    return 1;
  }
  if (!DialogMayAct(*editor)) {
    if (control == kEdUnitRadio || control == kEdPathRadio || control == kEdMapRadio) ShowModeRadios(*editor);
    return 1;
  }
  switch (control) {
    case kEdApply:
      // The dialog is read first, whatever the mode, so Apply acts on what
      // it shows; each mode's Apply acts on its own selection.
      ReadEditDialog(*editor);
      if (editor->tool == EditorTool::Paths) ApplyDialogToPath(*editor);
      else if (editor->tool == EditorTool::Map) ApplyDialogToMapObjects(*editor);
      else ApplyDialogToUnits(*editor);
      // An Apply that let its object go (made anew, and the new one could
      // not be placed) shows it no more.
      FollowSelectionInDialog(*editor);
      return 1;
    case kEdEditOutside:
      // What the dialog holds is applied first (which shows the point as it
      // now stands), so the file written is the script as shown.
      if (message == DialogMessage::kCommand && ApplyDialogToPath(*editor)) EditPathScriptExternally(*editor);
      return 1;
    case kEdCancel: FillEditDialog(*editor); return 1;
    case kEdUnitRadio:
    case kEdPathRadio:
    case kEdMapRadio:
      if (message == DialogMessage::kCommand) OnModeRadio(*editor, control);
      return 1;
    case kEdUnitList:
      if (message == DialogMessage::kSelChange) ReadUnitIdSelection(*editor);
      return 1;
    case kEdModelList:
      if (message == DialogMessage::kSelChange) ReadModelListSelection(*editor);
      return 1;
    case kEdCommand: {
      int32_t command = CommandFromText(platform::GetControlText(dialog, kEdCommand));
      platform::SetCheck(dialog, kEdActiveScript, command != 0);
      FillOperandChoices(*editor, command);
      return 1;
    }
    case kEdConnectionPoint: editor->edit.connectionPoint = platform::IsChecked(dialog, kEdConnectionPoint); return 1;
    default: return 0;
  }
}

void SetEditorModeDialog(EditorState& editor) {
  Dialog* d = editor.dialog;
  if (!d) return;
  editor.tool = platform::IsChecked(d, kEdUnitRadio)   ? EditorTool::Units
                : platform::IsChecked(d, kEdPathRadio) ? EditorTool::Paths
                : platform::IsChecked(d, kEdMapRadio)  ? EditorTool::Map
                                                       : EditorTool::None;
  const ModeTitle& t = kModeTitles[int(editor.tool)];
  platform::SetDialogCaption(d, Sjis(t.title));
  platform::SetControlText(d, kEdModeGroup, t.box);
  unsigned bit = 1u << int(editor.tool);
  for (const ModeControl& c : kShownIn) {
    platform::ShowControl(d, c.control, (c.modes & bit) != 0);
    platform::EnableControl(d, c.control, (c.modes & bit) != 0);
  }
  for (const ModeControl& c : kEnabledIn)
    for (int axis = 0; axis < 3; axis++) platform::EnableControl(d, c.control + axis, (c.modes & bit) != 0);
}

void NoteShownObject(EditorState& editor, EditorTool tool, render::DisplayObject* object) {
  editor.shown = object;
  editor.shownTool = object ? tool : EditorTool::None;
}

void ShowNoObjectInDialog(EditorState& editor) {
  EditValues& v = editor.edit;
  v.position = {};
  v.rotation = {};
  // The label, the path and a point's script and trigger named or belonged
  // to the object let go: what is placed next takes none of them unless
  // they are typed for it (a path point's label taken twice would refuse
  // the path). A unit's label is no path's either. The team, group, level,
  // options and definitions stay: they are the next placement's choices.
  if (editor.shown || editor.tool == EditorTool::Paths) {
    const EditValues fresh;
    v.label.clear();
    v.pathLabel.clear();
    v.script.clear();
    v.command = fresh.command;
    v.operand1.clear();
    v.operand2.clear();
    v.activeScript = fresh.activeScript;
  }
  NoteShownObject(editor, EditorTool::None, nullptr);
  FillEditDialog(editor);
  if (editor.dialog) platform::EnableControl(editor.dialog, kEdEditOutside, false);
}

void ShowObjectInDialog(EditorState& editor, EditorTool tool, render::DisplayObject* object) {
  if (!object) ShowNoObjectInDialog(editor);
  else if (tool == EditorTool::Units) LoadUnitIntoEditValues(editor, static_cast<units::Unit*>(object));
  else if (tool == EditorTool::Paths) LoadPathIntoEditValues(editor, static_cast<units::PathPoint*>(object));
  else if (tool == EditorTool::Map) LoadMapObjectIntoEditValues(editor, static_cast<world::MapObject*>(object));
}

void ChooseEditorMode(EditorState& editor, EditorTool mode) {
  if (int(mode) < 0 || int(mode) >= kEditorToolCount) return;
  static const int kRadios[] = {kEdUnitRadio, kEdPathRadio, kEdMapRadio};
  // No mode keeps no selection.
  editor.selection.KeepOnly(mode);
  if (!editor.dialog) {
    editor.tool = mode;
  } else {
    for (int i = 0; i < 3; i++) platform::SetCheck(editor.dialog, kRadios[i], int(mode) == i + 1);
    if (mode != EditorTool::None) {
      OnModeRadio(editor, kRadios[int(mode) - 1]);
    } else {
      // No mode shows no object.
      const bool showed = editor.tool != EditorTool::None;
      SetEditorModeDialog(editor);
      if (showed) ShowNoObjectInDialog(editor);
    }
  }
  if (editor.hooks.modeChosen) editor.hooks.modeChosen(editor.hooks.user, mode);
}

// [SECTION] Edit values and controls

void ReadEditDialog(EditorState& editor) {
  Dialog* d = editor.dialog;
  if (!d) return;
  EditValues& v = editor.edit;
  auto text = [d](int control) { return platform::GetControlText(d, control); };
  float* position = &v.position.x;
  float* rotation = &v.rotation.x;
  float* scale = &v.scale.x;
  for (int axis = 0; axis < 3; axis++) {
    position[axis] = FloatFromText(text(kEdPosX + axis));
    rotation[axis] = FloatFromText(text(kEdRotX + axis)) * kRadiansPerDegree;
    scale[axis] = FloatFromText(text(kEdScaleX + axis));
  }
  v.team = text(kEdTeam);
  v.label = text(kEdLabel);
  v.group = text(kEdGroup);
  v.pathLabel = text(kEdPath);
  v.options = OptionBitsFromText(text(kEdOption).c_str());
  v.level = IntFromText(text(kEdLevel));
  v.unitType = nullptr;
  if (editor.tool == EditorTool::Units) ReadUnitIdSelection(editor);
  v.command = CommandFromText(text(kEdCommand));
  v.operand1 = text(kEdOperand1);
  v.operand2 = text(kEdOperand2);
  v.script = text(kEdScript);
  v.activeScript = platform::IsChecked(d, kEdActiveScript) ? 1 : 0;
  v.coverage = std::clamp(IntFromText(text(kEdCoverage)), kCoverageLeast, kCoverageMost);
  v.connectionPoint = platform::IsChecked(d, kEdConnectionPoint) ? 1 : 0;
  v.scaleVariation = platform::IsChecked(d, kEdScaleVariation) ? 1 : 0;
  v.model = nullptr;
  if (editor.tool == EditorTool::Map) ReadModelListSelection(editor);
}

void FillEditDialog(EditorState& editor) {
  Dialog* d = editor.dialog;
  if (!d) return;
  const EditValues& v = editor.edit;
  bool filling = editor.dialogFilling;
  editor.dialogFilling = true;
  const float* position = &v.position.x;
  const float* rotation = &v.rotation.x;
  const float* scale = &v.scale.x;
  for (int axis = 0; axis < 3; axis++) {
    platform::SetControlText(d, kEdPosX + axis, TextFromFloat(position[axis]).c_str());
    platform::SetControlText(d, kEdRotX + axis, TextFromFloat(rotation[axis] / kRadiansPerDegree).c_str());
    platform::SetControlText(d, kEdScaleX + axis, TextFromFloat(scale[axis]).c_str());
  }
  std::vector<std::string> teams(std::begin(kTeamChoices), std::end(kTeamChoices));
  std::vector<std::string> labels(std::begin(kLabelChoices), std::end(kLabelChoices));
  std::vector<std::string> groups(std::begin(kGroupChoices), std::end(kGroupChoices));
  std::vector<std::string> paths;
  if (world::GameWorld* world = editor.world) {
    ForEachRootUnit(*world, [&](units::Unit& u) {
      AddChoice(&teams, u.team.Get());
      AddChoice(&groups, units::GetUnitGroup(u));
      if (editor.tool != EditorTool::Paths) AddChoice(&labels, units::GetUnitLabel(u));
    });
    ForEachPathPoint(*world, [&](units::PathPoint& p) {
      AddChoice(&paths, p.label.c_str());
      if (editor.tool == EditorTool::Paths) AddChoice(&labels, p.label.c_str());
    });
  }
  FillCombo(d, kEdTeam, teams, v.team);
  FillCombo(d, kEdLabel, labels, v.label);
  FillCombo(d, kEdGroup, groups, v.group);
  FillCombo(d, kEdOption, std::vector<std::string>(std::begin(kOptionChoices), std::end(kOptionChoices)),
            OptionTextFromBits(v.options));
  platform::SetControlInt(d, kEdLevel, v.level);
  FillCombo(d, kEdPath, paths, v.pathLabel);
  platform::ClearItems(d, kEdCommand);
  for (int code = 0; code < units::kTriggerCommandCount; code++)
    platform::AddItem(d, kEdCommand, CommandRow(code).c_str());
  int command = v.command >= 0 && v.command < units::kTriggerCommandCount ? v.command : 0;
  platform::SelectItem(d, kEdCommand, command);
  FillOperandChoices(editor, command);
  platform::SetControlText(d, kEdOperand1, v.operand1.c_str());
  platform::SetControlText(d, kEdOperand2, v.operand2.c_str());
  platform::SetControlText(d, kEdScript, v.script.c_str());
  platform::SetCheck(d, kEdActiveScript, v.activeScript != 0);
  platform::SetControlInt(d, kEdCoverage, v.coverage);
  platform::SetCheck(d, kEdScaleVariation, v.scaleVariation != 0);
  platform::SetCheck(d, kEdConnectionPoint, v.connectionPoint != 0);
  SelectNamedRows(d, kEdUnitList, v.unitNames);
  SelectNamedRows(d, kEdModelList, v.modelNames);
  editor.dialogFilling = filling;
}

void FillEditDialogLists(EditorState& editor) {
  Dialog* d = editor.dialog;
  if (!d || !editor.world) return;
  platform::ClearItems(d, kEdUnitList);
  for (const std::string& name : UnitTypeNames(*editor.world)) platform::AddItem(d, kEdUnitList, name.c_str());
  platform::ClearItems(d, kEdModelList);
  for (const std::string& name : MapDefinitionNames(*editor.world)) platform::AddItem(d, kEdModelList, name.c_str());
  SelectNamedRows(d, kEdUnitList, editor.edit.unitNames);
  SelectNamedRows(d, kEdModelList, editor.edit.modelNames);
}

void ReadUnitIdSelection(EditorState& editor) {
  if (!editor.dialog) return;
  EditValues& v = editor.edit;
  v.unitNames = SelectedRows(editor.dialog, kEdUnitList);
  v.unitType = nullptr;
  world::GameWorld* world = editor.world;
  if (!v.unitNames.empty() && world && world->unitDatabase)
    v.unitType = units::FindUnitTypeByName(*world->unitDatabase, v.unitNames.front().c_str());
  render::TextureHolder* texture = nullptr;
  if (v.unitType && world->unitDatabase->graphics)
    texture = units::FindUnitTypeTexture(*world->unitDatabase, *v.unitType);
  ShowThumbnail(editor, texture);
}

void ReadModelListSelection(EditorState& editor) {
  if (!editor.dialog) return;
  EditValues& v = editor.edit;
  v.modelNames = SelectedRows(editor.dialog, kEdModelList);
  v.model = nullptr;
  world::GameWorld* world = editor.world;
  if (!v.modelNames.empty() && world && world->map)
    v.model = world::FindMapDefinition(*world, v.modelNames.front().c_str());
  // The definition's first texture, loaded for the thumbnail alone when no
  // placed object has loaded it yet.
  render::GraphicsSystem* gs = world ? world->graphics : nullptr;
  if (!v.model || !gs) {
    ShowThumbnail(editor, nullptr);
  } else if (v.model->largeTexture.texture) {
    ShowThumbnail(editor, &v.model->largeTexture);
  } else {
    render::TextureHolder own;
    own.InitTextureHolder();
    if (!v.model->largeTextureFile.empty()) own.LoadTextureFile(*gs, v.model->largeTextureFile.c_str(), 0);
    ShowThumbnail(editor, &own);
    own.ReleaseTexture(*gs);
  }
}

}  // namespace editor
