// editor_gesture.cpp -- the gestures the unit, path and map modes share: one
// routine that runs a mode's step for its row (area, Tab, click, right
// click, grab, drag, drop, wheel, keys, Del, Esc), the selection record's
// kinds, and the moves of the camera's terms and the area drawn.

#include <algorithm>
#include <cmath>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "units/units_paths.h"
#include "units/units_services.h"
#include "world/world_map.h"

namespace editor {

using platform::Vec3;

// [SECTION] The selection's kinds

namespace {

// The part of a key step that is the turn's rounding (see KeyMove).
constexpr float kTurnRounding = 1e-5f;

template <typename T>
std::vector<T*> PicksAs(const EditorSelection& s, EditorTool tool) {
  std::vector<T*> out;
  if (s.tool != tool) return out;
  for (const EditorPick& p : s.picked) out.push_back(static_cast<T*>(p.object));
  return out;
}

template <typename T>
void AssignAs(EditorSelection& s, EditorTool tool, const std::vector<T*>& objects) {
  s.tool = tool;
  s.picked.clear();
  for (T* o : objects) s.picked.push_back(EditorPick{o, Vec3{}});
}

void AddAs(EditorSelection& s, EditorTool tool, render::DisplayObject* object) {
  s.KeepOnly(tool);
  s.tool = tool;
  s.picked.push_back(EditorPick{object, Vec3{}});
}

render::DisplayObject* GrabbedOf(const EditorSelection& s, EditorTool tool) {
  return s.grabbedTool == tool ? s.grabbed : nullptr;
}

}  // namespace

std::vector<units::Unit*> EditorSelection::Units() const { return PicksAs<units::Unit>(*this, EditorTool::Units); }
std::vector<units::PathPoint*> EditorSelection::PathPoints() const {
  return PicksAs<units::PathPoint>(*this, EditorTool::Paths);
}
std::vector<world::MapObject*> EditorSelection::MapObjects() const {
  return PicksAs<world::MapObject>(*this, EditorTool::Map);
}
units::Unit* EditorSelection::GrabbedUnit() const {
  return static_cast<units::Unit*>(GrabbedOf(*this, EditorTool::Units));
}
units::PathPoint* EditorSelection::GrabbedPoint() const {
  return static_cast<units::PathPoint*>(GrabbedOf(*this, EditorTool::Paths));
}
world::MapObject* EditorSelection::GrabbedObject() const {
  return static_cast<world::MapObject*>(GrabbedOf(*this, EditorTool::Map));
}
void EditorSelection::Assign(const std::vector<units::Unit*>& units) { AssignAs(*this, EditorTool::Units, units); }
void EditorSelection::Assign(const std::vector<units::PathPoint*>& points) {
  AssignAs(*this, EditorTool::Paths, points);
}
void EditorSelection::Assign(const std::vector<world::MapObject*>& objects) {
  AssignAs(*this, EditorTool::Map, objects);
}
void EditorSelection::Add(units::Unit* unit) { AddAs(*this, EditorTool::Units, unit); }

void EditorSelection::Remove(const render::DisplayObject* object) {
  picked.erase(std::remove_if(picked.begin(), picked.end(), [object](const EditorPick& p) { return p.object == object; }),
               picked.end());
}

bool EditorSelection::Contains(EditorTool t, const render::DisplayObject* object) const {
  if (!object || tool != t) return false;
  return std::any_of(picked.begin(), picked.end(), [object](const EditorPick& p) { return p.object == object; });
}

// [SECTION] Moves in the camera's terms and the area

Vec3 TurnByYaw(const EditorCamera& camera, const Vec3& move) {
  return platform::Vec3TransformNormal(move, platform::MatrixRotationY(kPi - camera.angles.y));
}

bool KeyMove(const EditorState& editor, Vec3* move) {
  const Keys keys{editor.input.keys};
  const float step = kKeyStep * ScaleOf(editor);
  Vec3 m{};
  if (keys.Pressed(EditorKey::Right)) m.x -= step;
  if (keys.Pressed(EditorKey::Left)) m.x += step;
  if (keys.Pressed(EditorKey::Up)) m.z -= step;
  if (keys.Pressed(EditorKey::Down)) m.z += step;
  if (keys.Pressed(EditorKey::PageUp)) m.y += step;
  if (keys.Pressed(EditorKey::PageDown)) m.y -= step;
  // Opposite keys together cancel: no move, nothing recorded.
  if (m.x == 0.0f && m.y == 0.0f && m.z == 0.0f) return false;
  // The rate is the chord a key was pressed in, however quickly Ctrl or
  // Shift was let go again.
  bool shift = false, ctrl = false;
  for (EditorKey k : {EditorKey::Right, EditorKey::Left, EditorKey::Up, EditorKey::Down, EditorKey::PageUp,
                      EditorKey::PageDown}) {
    shift = shift || keys.PressedWithShift(k);
    ctrl = ctrl || keys.PressedWithCtrl(k);
  }
  const float rate = shift && ctrl ? 1.0f : ctrl ? 0.1f : shift ? 10.0f : 1.0f;
  // The turn's sine and cosine are not exact along the axes (the sine of
  // the float nearest pi is -8.7e-8, and a yaw snapped to 90 degrees is no
  // exact half pi either): a step along one axis would carry a millionth
  // or so along another, and an object on z = 0 would leave it. A part
  // under a hundred-thousandth of the step is that rounding, not a way the
  // designer looks.
  Vec3 turned = TurnByYaw(editor.camera, m);
  for (float* c : {&turned.x, &turned.y, &turned.z})
    if (std::fabs(*c) < step * kTurnRounding) *c = 0.0f;
  *move = platform::Vec3Scale(turned, rate);
  return true;
}

EditorArea AreaOf(const EditorState& editor) {
  EditorArea a;
  const platform::Matrix yaw = platform::MatrixRotationY(-editor.camera.angles.y);
  a.start = editor.view.areaStart;
  a.across = platform::Vec3TransformNormal(Vec3{1, 0, 0}, yaw);
  a.ahead = platform::Vec3TransformNormal(Vec3{0, 0, 1}, yaw);
  const Vec3 span = platform::Vec3Subtract(editor.view.areaEnd, editor.view.areaStart);
  a.ex = platform::Vec3Dot(span, a.across);
  a.ez = platform::Vec3Dot(span, a.ahead);
  return a;
}

bool EditorArea::Holds(const Vec3& d, float half) const {
  // Between the start (0) and the extent, whichever way the area was drawn.
  auto within = [](float t, float extent) {
    return extent > 0.0f ? t >= 0.0f && t <= extent : t <= 0.0f && t >= extent;
  };
  return within(platform::Vec3Dot(d, across), ex) && within(platform::Vec3Dot(d, ahead), ez) && std::fabs(d.y) <= half;
}

// [SECTION] Moves that stay in numbers

void RefuseUnboundedMove(EditorState& editor) {
  AskUser(editor, core::Sjis("移動・回転の結果が数値の範囲を超えるため、移動しません。"), kEditorCaption,
          platform::kMbOk | platform::kMbIconWarning, editor.window);
}

bool MovesStayFinite(EditorState& editor, const std::vector<Vec3>& results) {
  for (const Vec3& v : results)
    if (!platform::Vec3IsFinite(v)) {
      RefuseUnboundedMove(editor);
      return false;
    }
  return true;
}

// [SECTION] Picking

void MarkChanged(EditorState& editor, const GestureKind& kind) { editor.files.*kind.modified = 1; }

std::vector<render::DisplayObject*> LivePicks(const EditorState& editor, const GestureKind& kind) {
  std::vector<render::DisplayObject*> out;
  if (editor.selection.tool != kind.tool) return out;
  for (const EditorPick& p : editor.selection.picked)
    if (p.object && kind.live(p.object)) out.push_back(p.object);
  return out;
}

const GestureKind* GestureOf(EditorTool tool) {
  switch (tool) {
    case EditorTool::Units: return &kUnitGesture;
    case EditorTool::Paths: return &kPathGesture;
    case EditorTool::Map: return &kMapGesture;
    case EditorTool::None: break;
  }
  return nullptr;
}

void FollowSelectionInDialog(EditorState& editor) {
  render::DisplayObject* shown = editor.shown;
  if (!shown) return;
  // Only a selected object is looked at: one let go may have been reset.
  const GestureKind* kind = GestureOf(editor.shownTool);
  if (kind && editor.selection.Contains(editor.shownTool, shown) && kind->live(shown)) return;
  const GestureKind* now = GestureOf(editor.tool);
  const std::vector<render::DisplayObject*> picks =
      now ? LivePicks(editor, *now) : std::vector<render::DisplayObject*>{};
  ShowObjectInDialog(editor, editor.tool, picks.empty() ? nullptr : picks.front());
}

int PickObject(EditorState& editor, const GestureKind& kind, render::DisplayObject* object, int add) {
  EditorSelection& s = editor.selection;
  if (object && kind.root) object = kind.root(object);
  if (!add) {
    s.picked.clear();
    if (!object) return 0;
  } else if (!object || s.Contains(kind.tool, object)) {
    return -1;
  }
  AddAs(s, kind.tool, object);
  kind.load(editor, object);
  return int(s.picked.size());
}

namespace {

// What a step's gestures read of the input.
struct GestureInput {
  Keys keys;
  int32_t drag = 0;       // window pixels moved with a button held
  bool shift = false, ctrl = false;
  bool leftReleased = false;  // let go this step and not pressed again
  bool click = false;         // ... within the click slack
};

GestureInput ReadInput(const EditorState& editor) {
  GestureInput in{Keys{editor.input.keys}};
  in.drag = editor.input.mouse ? editor.input.mouse->drag : 0;
  in.shift = in.keys.Held(EditorKey::Shift);
  in.ctrl = in.keys.Held(EditorKey::Ctrl);
  in.leftReleased = in.keys.Released(EditorKey::MouseLeft) && !in.keys.Held(EditorKey::MouseLeft);
  in.click = in.leftReleased && in.drag <= kClickSlack;
  return in;
}

render::DisplayObject* Grabbed(const EditorState& editor, const GestureKind& kind) {
  return GrabbedOf(editor.selection, kind.tool);
}

// The end of every gesture that moved objects: the file marked, the mode's
// rule for what moved, and the dialog shows `shown` (the first selected,
// or the grabbed object at a drop).
void FinishMoves(EditorState& editor, const GestureKind& kind, const std::vector<EditorPick>& moved, GestureMove how,
                 render::DisplayObject* shown) {
  if (!moved.empty()) {
    MarkChanged(editor, kind);
    if (kind.afterMoves) kind.afterMoves(editor, moved, how);
  }
  if (shown && (!moved.empty() || kind.showsUnmoved) && kind.live(shown)) kind.load(editor, shown);
}

// An object's move recorded around it: before, the move, the mode's
// after-move rule, after.
void MoveRecorded(EditorState& editor, const GestureKind& kind, render::DisplayObject* o, const Vec3& at,
                  GestureMove how) {
  kind.pushUndo(editor, o, kUndoBefore);
  kind.setPosition(o, at);
  if (kind.moved) kind.moved(editor, o, how);
  kind.pushUndo(editor, o, kUndoAfter);
}

// Tab: the selection snapped to the 10 x scale grid (and 5 degrees), each
// object that was off it recorded.
void SnapSelection(EditorState& editor, const GestureKind& kind) {
  const float scale = ScaleOf(editor);
  const std::vector<render::DisplayObject*> picks = LivePicks(editor, kind);
  // Every snap is worked out first: one that leaves the floats' range (a
  // far object on a fine grid) is refused for all, and nothing moves.
  std::vector<Vec3> results;
  for (render::DisplayObject* o : picks) {
    const Vec3 oldAt = o->GetObjectPosition(), oldAngles = o->GetObjectAngles();
    Vec3 at{}, angles = oldAngles;
    core::SnapToGrid(&at, nullptr, oldAt, kSnapGrid * scale);
    if (kind.snapsAngles) core::SnapToGrid(&angles, nullptr, oldAngles, kSnapAngle);
    if (kind.settleSnapped) kind.settleSnapped(editor, o, &at);
    results.push_back(at);
    results.push_back(angles);
  }
  if (!MovesStayFinite(editor, results)) return;
  std::vector<EditorPick> moved;
  for (size_t i = 0; i < picks.size(); i++) {
    render::DisplayObject* o = picks[i];
    const Vec3 oldAt = o->GetObjectPosition(), oldAngles = o->GetObjectAngles();
    const Vec3 at = results[2 * i], angles = results[2 * i + 1];
    // An object already on the grid and square is left alone: no record.
    if (SameVec(at, oldAt) && SameVec(angles, oldAngles)) continue;
    kind.pushUndo(editor, o, kUndoBefore);
    if (kind.snapsAngles) o->SetObjectAngles(angles.x, angles.y, angles.z);
    kind.setPosition(o, at);
    if (kind.moved) kind.moved(editor, o, GestureMove::Snap);
    kind.pushUndo(editor, o, kUndoAfter);
    moved.push_back(EditorPick{o, oldAt});
  }
  FinishMoves(editor, kind, moved, GestureMove::Snap, picks.empty() ? nullptr : picks.front());
}

// The arrow and page keys move the selection, each object recorded.
void MoveSelectionByKeys(EditorState& editor, const GestureKind& kind) {
  Vec3 move{};
  if (!KeyMove(editor, &move)) return;
  const std::vector<render::DisplayObject*> picks = LivePicks(editor, kind);
  std::vector<Vec3> results;
  for (render::DisplayObject* o : picks) results.push_back(platform::Vec3Add(o->GetObjectPosition(), move));
  if (!MovesStayFinite(editor, results)) return;
  std::vector<EditorPick> moved;
  for (render::DisplayObject* o : picks) {
    const Vec3 start = o->GetObjectPosition(), at = platform::Vec3Add(start, move);
    if (kind.keysSkipStill && SameVec(start, at)) continue;
    MoveRecorded(editor, kind, o, at, GestureMove::Keys);
    moved.push_back(EditorPick{o, start});
  }
  FinishMoves(editor, kind, moved, GestureMove::Keys, picks.empty() ? nullptr : picks.front());
}

// The wheel with Shift and/or Ctrl turns the selection by its notches in
// degrees: Ctrl+Shift about z (roll), Shift about y (yaw), Ctrl about x.
void TurnSelection(EditorState& editor, const GestureKind& kind, float notches, bool shift, bool ctrl) {
  const std::vector<render::DisplayObject*> picks = LivePicks(editor, kind);
  auto turned = [&](render::DisplayObject* o) {
    Vec3 a = o->GetObjectAngles();
    const float turn = notches * kDegree;
    if (shift && ctrl) a.z += turn;
    else if (shift) a.y += turn;
    else a.x += turn;
    return a;
  };
  std::vector<Vec3> results;
  for (render::DisplayObject* o : picks) results.push_back(turned(o));
  if (!MovesStayFinite(editor, results)) return;
  std::vector<EditorPick> moved;
  for (render::DisplayObject* o : picks) {
    kind.pushUndo(editor, o, kUndoBefore);
    const Vec3 a = turned(o);
    o->SetObjectAngles(a.x, a.y, a.z);
    if (kind.moved) kind.moved(editor, o, GestureMove::Turn);
    kind.pushUndo(editor, o, kUndoAfter);
    moved.push_back(EditorPick{o, o->GetObjectPosition()});
  }
  FinishMoves(editor, kind, moved, GestureMove::Turn, picks.empty() ? nullptr : picks.front());
}

// A press on a selected object grabs the selection: every pick's start is
// taken, the pressed object is the anchor.
void Grab(EditorState& editor, const GestureKind& kind, render::DisplayObject* o) {
  EditorSelection& s = editor.selection;
  for (EditorPick& p : s.picked) p.start = p.object && kind.live(p.object) ? p.object->GetObjectPosition() : Vec3{};
  s.grabbed = o;
  s.grabbedTool = kind.tool;
  s.dragAnchor = o->GetObjectPosition();
  s.carryRefused = false;
}

// The drag carries every pick to its start plus the cursor's offset from
// the anchor; nothing is recorded until the drop.
void Carry(EditorState& editor, const GestureKind& kind) {
  EditorSelection& s = editor.selection;
  const Vec3 offset = platform::Vec3Subtract(editor.view.cursor, s.dragAnchor);
  // A step that would carry any pick past the floats' range carries none:
  // they stay where the last step left them, and the drop says why.
  for (const EditorPick& p : s.picked) {
    if (!p.object || !kind.live(p.object)) continue;
    if (!platform::Vec3IsFinite(platform::Vec3Add(p.start, offset))) {
      s.carryRefused = true;
      return;
    }
  }
  for (const EditorPick& p : s.picked)
    if (p.object && kind.live(p.object)) kind.setPosition(p.object, platform::Vec3Add(p.start, offset));
}

// The drag let go: each pick that moved is put back at its start for its
// before record and brought to where the drag left it for its after.
void Drop(EditorState& editor, const GestureKind& kind) {
  std::vector<EditorPick> moved;
  for (const EditorPick& p : editor.selection.picked) {
    render::DisplayObject* o = p.object;
    if (!o || !kind.live(o)) continue;
    const Vec3 now = o->GetObjectPosition();
    if (SameVec(now, p.start)) continue;
    kind.setPosition(o, p.start);
    MoveRecorded(editor, kind, o, now, GestureMove::Drop);
    moved.push_back(EditorPick{o, p.start});
  }
  FinishMoves(editor, kind, moved, GestureMove::Drop, Grabbed(editor, kind));
  if (editor.selection.carryRefused) {
    editor.selection.carryRefused = false;
    RefuseUnboundedMove(editor);
  }
}

// Del: the selection deleted (the dialog lets go of the one it showed with
// every other let-go, at the step's end).
void DeleteSelection(EditorState& editor, const GestureKind& kind) {
  const std::vector<render::DisplayObject*> picks = LivePicks(editor, kind);
  for (render::DisplayObject* o : picks) kind.remove(editor, o);
  editor.selection.picked.clear();
  if (kind.afterRemove) kind.afterRemove(editor, picks.size());
}

// A right click (a release within the click's slack, with no wheel turned
// while it was held) deletes what it hits. What is under the cursor after it: null once it deleted.
render::DisplayObject* RightClick(EditorState& editor, const GestureKind& kind, render::DisplayObject* under,
                                  bool ctrl) {
  if (!editor.view.rightClick) return under;
  render::DisplayObject* victim = kind.rightClickTarget ? kind.rightClickTarget(editor, under, ctrl)
                                  : ctrl                ? nullptr
                                                        : under;
  if (!victim) return under;
  if (kind.rightClickEmpties) editor.selection.picked.clear();
  kind.remove(editor, victim);
  if (kind.afterRemove) kind.afterRemove(editor, 1);
  return nullptr;
}

// A click on an object: without Ctrl it is the selection alone, with Ctrl
// it goes in or out; Shift lays the grid at its height (the target layer
// moves to it), and only that where Shift draws a fill.
void ClickOn(EditorState& editor, const GestureKind& kind, render::DisplayObject* o, const GestureInput& in) {
  if (!(in.shift && kind.shiftFills)) {
    if (!in.ctrl) PickObject(editor, kind, o, 0);
    else if (editor.selection.Contains(kind.tool, o)) editor.selection.Remove(o);
    else PickObject(editor, kind, o, 1);
  }
  if (in.shift) LayEditorGrid(editor, editor.camera.position.x, o->GetObjectPosition().y, editor.camera.position.z);
}

// The press, the drop and the drag: a press on a selected object grabs the
// selection (not with Ctrl, which draws an area or picks one by one); a
// release after a drag records the moves; while held the selection follows
// the cursor, and otherwise the keys move it.
void GrabDragAndKeys(EditorState& editor, const GestureKind& kind, render::DisplayObject* under,
                     const GestureInput& in) {
  EditorSelection& s = editor.selection;
  if (in.keys.Pressed(EditorKey::MouseLeft) && !in.ctrl && !(in.shift && kind.shiftFills)) {
    render::DisplayObject* o = kind.grabUnder ? kind.grabUnder(editor) : under;
    if (o && s.Contains(kind.tool, o)) Grab(editor, kind, o);
  }
  if (in.leftReleased && in.drag > kClickSlack && Grabbed(editor, kind)) Drop(editor, kind);
  if (in.leftReleased) s.LetGo();
  const float notches = editor.view.mouse.z - editor.view.lastMouse.z;
  if (kind.turnsByWheel && notches != 0.0f && (in.shift || in.ctrl) && !LivePicks(editor, kind).empty())
    TurnSelection(editor, kind, notches, in.shift, in.ctrl);
  render::DisplayObject* grabbed = Grabbed(editor, kind);
  if (in.keys.Held(EditorKey::MouseLeft) && grabbed && kind.live(grabbed) && in.drag > kClickSlack) {
    if (editor.view.cursorValid) {
      Carry(editor, kind);
      if (kind.grabbedShown == GrabbedShown::WhileDragging) kind.load(editor, grabbed);
    }
  } else if (!LivePicks(editor, kind).empty()) {
    MoveSelectionByKeys(editor, kind);
  }
  // The grabbed object's new place shows in the dialog.
  grabbed = Grabbed(editor, kind);
  if (kind.grabbedShown == GrabbedShown::AfterMoving && grabbed && !SameVec(grabbed->GetObjectPosition(), s.dragAnchor))
    kind.load(editor, grabbed);
}

}  // namespace

void RunGesture(EditorState& editor, const GestureKind& kind) {
  const GestureInput in = ReadInput(editor);
  render::DisplayObject* under = kind.under(editor);
  // 1. An area drawn and let go selects (or fills) first, so that a press
  // this step can grab what it took in.
  if (in.leftReleased && in.drag > kClickSlack && kind.areaReleased) kind.areaReleased(editor, in.shift, in.ctrl);
  // 2. Tab squares the selection as it stands before this step's clicks.
  if (in.keys.Pressed(EditorKey::Tab) && !LivePicks(editor, kind).empty()) SnapSelection(editor, kind);
  // 3. The click selects what it hits, or does the mode's own click
  // (place, draw); the right click deletes what it hits, and what it
  // deleted is under the cursor no more for the gestures after it.
  if (kind.rightClickFirst) under = RightClick(editor, kind, under, in.ctrl);
  if (in.click) {
    if (under) ClickOn(editor, kind, under, in);
    else if (kind.clickOnNothing) kind.clickOnNothing(editor, in.shift, in.ctrl);
  }
  if (!kind.rightClickFirst) under = RightClick(editor, kind, under, in.ctrl);
  // 4. Grab, drop, wheel, drag or keys: after the clicks, which change
  // what is selected and so what a press may grab.
  GrabDragAndKeys(editor, kind, under, in);
  // 5. Del deletes the selection; Esc lets go of it, or (with nothing to
  // let go of) of the tool, so two presses leave the editor without one.
  if (in.keys.Pressed(EditorKey::Delete)) DeleteSelection(editor, kind);
  if (in.keys.Pressed(EditorKey::Esc)) {
    if (!LivePicks(editor, kind).empty()) editor.selection.picked.clear();
    else ChooseEditorMode(editor, EditorTool::None);
  }
  // 6. What a click would place, shown where it would stand: last, on the
  // scene as this step left it.
  if (kind.preview) {
    HideUnitCursor(editor);
    kind.preview(editor, in.drag, in.shift, under);
  }
  // 7. While a tool runs, only its own objects stay picked.
  editor.selection.KeepOnly(kind.tool);
}

}  // namespace editor
