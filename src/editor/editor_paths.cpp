// editor_paths.cpp -- the Path Editor: drawing new paths, selecting, moving,
// splitting, joining and deleting path points so that every path stays well
// formed, the edit dialog's Apply for a point, the path scripts handed to an
// outside editor and read back, and the path list (110).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "editor/editor_public.h"
#include "platform/platform_system.h"
#include "platform/platform_ui.h"
#include "units/units_paths.h"
#include "units/units_services.h"
#include "world/world_public.h"
#include "world/world_services.h"

namespace editor {

using platform::Vec3;
using units::PathPoint;

namespace {

// A new path's control points lie this far either side of the cursor,
// times the world's scale.
constexpr float kNewPathReach = 100.0f;
// Two end points this near are one place: a join.
constexpr float kJoinReach = 0.01f;
// A join needs the ends this many links apart along their own chain, so
// that a path never closes on a loop too short to curve.
constexpr int kJoinMinLinks = 4;

bool Live(const PathPoint* p) { return p && p->inUse; }
PathPoint* AsPoint(render::DisplayObject* o) { return static_cast<PathPoint*>(o); }
void MarkChanged(EditorState& editor) { editor::MarkChanged(editor, kPathGesture); }

int Ask(EditorState& editor, const char* text, const char* caption, unsigned flags) {
  return AskUser(editor, text, caption, flags, editor.window);
}

template <typename Each>
void ForEachLivePoint(EditorState& editor, Each each) {
  world::GameWorld* w = editor.world;
  if (!w || !w->pathPoints) return;
  for (int slot = 0; slot < units::CountPathPoints(*w->pathPoints); slot++)
    if (PathPoint* p = units::GetPathPointAt(*w->pathPoints, slot)) each(*p);
}

bool SameLabel(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Another live point that bears the label (any case).
PathPoint* LabelBorne(EditorState& editor, const std::string& label, const PathPoint* except) {
  if (label.empty()) return nullptr;
  PathPoint* found = nullptr;
  ForEachLivePoint(editor, [&](PathPoint& p) {
    if (!found && &p != except && SameLabel(p.label, label)) found = &p;
  });
  return found;
}

// The selection without the points a deletion took.
std::vector<PathPoint*> Selected(const EditorState& editor) {
  std::vector<PathPoint*> out;
  for (render::DisplayObject* o : LivePicks(editor, kPathGesture)) out.push_back(AsPoint(o));
  return out;
}

Vec3 Midpoint(const Vec3& a, const Vec3& b) {
  return Vec3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

// The file an outside editor would have open for a label, deleted when no
// other live point bears that label and it is the engine's own.
void DeleteScriptFileOfLabel(EditorState& editor, const std::string& label, const PathPoint* except) {
  if (label.empty() || LabelBorne(editor, label, except)) return;
  units::DeleteEventScriptFileNamed(units::BuildEventScriptFileName(kPathScriptFolder, label.c_str()));
}

// The tag that gives a point a script file of its own where another live
// point bears the very same label (a placement file may hold such): the
// plain name stays with the point that holds it, or else with the first in
// pool order; the others are tagged with their identity. A point keeps the
// name it was given while its label stays.
uint32_t ScriptFileTag(EditorState& editor, const PathPoint& p) {
  const std::string plain = units::BuildEventScriptFileName(kPathScriptFolder, p.label.c_str());
  if (p.fileName == units::BuildEventScriptFileName(kPathScriptFolder, p.label.c_str(), p.identity))
    return p.identity;
  const bool holdsPlain = p.fileName == plain;
  bool taken = false;
  ForEachLivePoint(editor, [&](PathPoint& q) {
    if (&q == &p || q.label != p.label) return;
    const bool before = q.poolSlot < p.poolSlot;
    if (q.fileName == plain && (!holdsPlain || before)) taken = true;
    if (q.fileName.empty() && !holdsPlain && before) taken = true;
  });
  return taken ? p.identity : 0;
}

// One line a cause: a folder refused is refused for every point alike.
void LogScriptFileRefusal(EditorState& editor, const std::string& why) {
  if (!editor.world || !editor.scriptRefusalsLogged.insert(why).second) return;
  core::Logf(editor.world->log, core::kLogError, "editor: path script file refused: %s\n", why.c_str());
}

// Removing a point: the units bound to it let go of it (recorded, so one
// undo binds them again), the point recorded, its script file deleted, its
// trigger unlisted, and it is detached from its chain (its neighbours
// joined) and reset.
void RemovePoint(EditorState& editor, PathPoint* point) {
  if (!Live(point) || !editor.world) return;
  world::GameWorld& w = *editor.world;
  for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
    units::Unit* u = world::GetUnitAt(w, slot);
    if (!u || units::GetUnitParent(*u) || !u->type) continue;
    const bool bound = units::GetUnitPath(*u) == point || (!point->label.empty() && SameLabel(units::GetUnitPathLabel(*u), point->label));
    if (!bound) continue;
    // A unit bound by its label to another point of the same label keeps it.
    if (units::GetUnitPath(*u) && units::GetUnitPath(*u) != point) continue;
    PushUnitUndo(editor, u, kUndoBefore);
    units::SetUnitPath(*u, nullptr, 0);
    units::SetUnitPathLabel(*u, "");
    PushUnitUndo(editor, u, kUndoAfter);
  }
  PushPathUndo(editor, point, kUndoBefore);
  const std::string label = point->label;
  world::SetPathPointListed(w, point, 0);
  EditorSelection& s = editor.selection;
  if (s.GrabbedPoint() == point) s.grabbed = nullptr;
  if (editor.view.pointUnder == point) editor.view.pointUnder = nullptr;
  units::DetachPathPoint(*point);
  // Its file may have been written under its label by an earlier session
  // and never named on the point.
  DeleteScriptFileOfLabel(editor, label, nullptr);
  MarkChanged(editor);
}

// The points of a chain, from its first (or, round a loop, from `point`).
std::vector<PathPoint*> ChainOf(PathPoint* point) {
  std::vector<PathPoint*> chain;
  if (!Live(point)) return chain;
  PathPoint* first = point;
  while (first->prev && first->prev != point) first = first->prev;
  PathPoint* p = first;
  do {
    chain.push_back(p);
    p = p->next;
  } while (p && p != first);
  return chain;
}

void RecentreAround(EditorState& editor, PathPoint* point) {
  if (Live(point)) RecentreChain(editor, point);
}

// The units standing on each moved point (and the points two links either
// side) stand on it again, recorded.
void ReplaceUnitsOnMoved(EditorState& editor, const std::vector<EditorPick>& moved) {
  for (const EditorPick& m : moved)
    if (PathPoint* point = AsPoint(m.object); Live(point)) ReplaceUnitsOnPathPoint(editor, point, &m.start);
}

// [SECTION] The steps of the Path Editor

// Ctrl and a left drag: every point in the area marker's box joins the
// selection (a point's own position: it marks a place, it stands on
// nothing).
void AreaReleased(EditorState& editor, bool /*shift*/, bool ctrl) {
  if (!ctrl) return;
  const EditorArea area = AreaOf(editor);
  if (!area.Drawn()) return;
  const float half = kAreaHalfHeight * ScaleOf(editor);
  std::vector<PathPoint*> inside;
  ForEachLivePoint(editor, [&](PathPoint& p) {
    if (area.Holds(platform::Vec3Subtract(p.GetObjectPosition(), area.start), half)) inside.push_back(&p);
  });
  for (PathPoint* p : inside)
    if (!IsPathSelected(editor, p)) SelectPath(editor, p, 1);
}

// A click on nothing: a new path of three points across the cursor.
void DrawNewPath(EditorState& editor) {
  ReadEditDialog(editor);
  EditValues& v = editor.edit;
  // The label the dialog shows for a selected point is that point's name,
  // not one typed for the new path: the path is drawn without it.
  const PathPoint* shown = editor.shownTool == EditorTool::Paths ? AsPoint(editor.shown) : nullptr;
  const std::string label = Live(shown) && SameLabel(v.label, shown->label) ? std::string() : v.label;
  if (LabelBorne(editor, label, nullptr)) {
    Ask(editor, core::Sjis("ラベル名が重複しているパスがあります。"), core::kEngineCaption, platform::kMbOk);
    return;
  }
  const Vec3 reach = NewPathReach(editor);
  const Vec3 at = editor.view.cursor;
  PathPoint* first = AddPathPoint(editor, platform::Vec3Subtract(at, reach), nullptr, nullptr);
  if (!first) return;
  PathPoint* middle = AddPathPoint(editor, at, first, nullptr);
  PathPoint* last = middle ? AddPathPoint(editor, platform::Vec3Add(at, reach), middle, nullptr) : nullptr;
  if (!last) {
    // The pool ran out part way: no half-made path stays.
    if (middle) units::DetachPathPoint(*middle);
    units::DetachPathPoint(*first);
    core::Logf(editor.world->log, core::kLogError, "editor: no more path points can be made\n");
    return;
  }
  middle->onCurve = 1;
  units::SetPathPointLabel(*first, label.c_str());
  units::SetPathPointTrigger(*first, uint32_t(v.command), v.operand1.c_str(), v.operand2.c_str());
  if (!v.script.empty()) units::SetPathPointScript(*first, v.script.c_str());
  first->active = v.activeScript ? 1 : 0;
  for (PathPoint* p : {first, middle, last}) PushPathUndo(editor, p, kUndoAfter);
  MarkChanged(editor);
  SelectPath(editor, first, 0);
}

void ClickOnNothing(EditorState& editor, bool /*shift*/, bool ctrl) {
  if (!ctrl && editor.view.cursorValid) DrawNewPath(editor);
}

// A drop splits where an on-curve point moved alone, away from both its
// neighbours: it becomes a control point with an on-curve point amid each
// of its links. Moved with either neighbour it is a move of that part of
// the path.
void SplitMoved(EditorState& editor, const std::vector<EditorPick>& moved) {
  for (const EditorPick& m : moved) {
    PathPoint* d = AsPoint(m.object);
    if (!Live(d) || !d->onCurve || !d->next || !d->prev || d->next == d->prev) continue;
    if (IsPathSelected(editor, d->next) || IsPathSelected(editor, d->prev)) continue;
    PushPathUndo(editor, d, kUndoBefore);
    PathPoint* prev = d->prev;
    PathPoint* next = d->next;
    d->onCurve = 0;
    PathPoint* a = AddPathPoint(editor, Midpoint(prev->GetObjectPosition(), d->GetObjectPosition()), nullptr, d);
    PathPoint* b = AddPathPoint(editor, Midpoint(d->GetObjectPosition(), next->GetObjectPosition()), d, nullptr);
    if (a) a->onCurve = 1;
    if (b) b->onCurve = 1;
    if (!a || !b) {
      // No room for both: the point stays on the curve, nothing split.
      if (a) units::DetachPathPoint(*a);
      if (b) units::DetachPathPoint(*b);
      d->onCurve = 1;
      core::Logf(editor.world->log, core::kLogError, "editor: no more path points can be made\n");
    } else {
      PushPathUndo(editor, a, kUndoAfter);
      PushPathUndo(editor, b, kUndoAfter);
    }
    PushPathUndo(editor, d, kUndoAfter);
  }
}

// After the points moved: a drop splits and joins (a moved end dropped on
// another end); every move leaves the chains re-centred and the units on
// the points (and two links either side) standing on them again.
void AfterPointsMoved(EditorState& editor, const std::vector<EditorPick>& moved, GestureMove how) {
  if (how == GestureMove::Drop) {
    SplitMoved(editor, moved);
    for (const EditorPick& m : moved)
      if (PathPoint* p = AsPoint(m.object); Live(p) && (!p->next || !p->prev)) JoinPathEnds(editor, p);
  }
  for (const EditorPick& m : moved) RecentreAround(editor, AsPoint(m.object));
  ReplaceUnitsOnMoved(editor, moved);
}

// The right click and Del delete a point as a path must lose it.
void RemoveSelected(EditorState& editor, render::DisplayObject* o) {
  if (Live(AsPoint(o))) DeletePathPoint(editor, AsPoint(o));
}

render::DisplayObject* PointUnder(EditorState& editor) {
  return Live(editor.view.pointUnder) ? editor.view.pointUnder : nullptr;
}

bool LivePoint(const render::DisplayObject* o) { return static_cast<const PathPoint*>(o)->inUse; }
void SetPointPosition(render::DisplayObject* o, const Vec3& at) { o->SetObjectPosition(at.x, at.y, at.z); }
int PushPoint(EditorState& editor, render::DisplayObject* o, int op) { return PushPathUndo(editor, AsPoint(o), op); }
void LoadPoint(EditorState& editor, render::DisplayObject* o) { LoadPathIntoEditValues(editor, AsPoint(o)); }

}  // namespace

// A point has no turn of its own (its chain turns it) and no wheel; the
// dialog follows a point only where it moved, and every step of its drag.
const GestureKind kPathGesture = {
    EditorTool::Paths, &EditorFiles::placementModified, LivePoint, nullptr, PointUnder, nullptr, SetPointPosition,
    PushPoint, LoadPoint,
    /*snapsAngles*/ false, /*turnsByWheel*/ false, /*showsUnmoved*/ false, /*keysSkipStill*/ true,
    /*shiftFills*/ false, /*rightClickFirst*/ false, /*rightClickEmpties*/ false, GrabbedShown::WhileDragging,
    nullptr, nullptr, AfterPointsMoved, AreaReleased, ClickOnNothing, nullptr, RemoveSelected, nullptr, nullptr};

Vec3 NewPathReach(const EditorState& editor) {
  Vec3 right{};
  CameraFrame(editor.camera, &right, nullptr, nullptr);
  return platform::Vec3Scale(right, kNewPathReach * ScaleOf(editor));
}

// [SECTION] Points and the selection

PathPoint* NewPathPoint(EditorState& editor) {
  world::GameWorld* w = editor.world;
  if (!w || !w->pathPoints) return nullptr;
  const float red = float(world::Rand(*w) % 192 + 64) / 255.0f;
  const float green = float(world::Rand(*w) % 192 + 64) / 255.0f;
  const float blue = float(world::Rand(*w) % 192 + 64) / 255.0f;
  PathPoint* p = units::NewPathPoint(*w->pathPoints, w->pathIdCounter, red, green, blue);
  if (p) w->pathIdCounter++;
  return p;
}

PathPoint* AddPathPoint(EditorState& editor, const Vec3& at, PathPoint* after, PathPoint* before) {
  PathPoint* p = NewPathPoint(editor);
  if (!p) return nullptr;
  p->SetObjectPosition(at.x, at.y, at.z);
  if (after) {
    PathPoint* next = after->next;
    p->prev = after;
    p->next = next;
    after->next = p;
    if (next) next->prev = p;
  } else if (before) {
    PathPoint* prev = before->prev;
    p->next = before;
    p->prev = prev;
    before->prev = p;
    if (prev) prev->next = p;
  }
  return p;
}

int IsPathSelected(const EditorState& editor, const PathPoint* point) {
  return editor.selection.Contains(EditorTool::Paths, point) ? 1 : 0;
}

int SelectPath(EditorState& editor, PathPoint* point, int add) { return PickObject(editor, kPathGesture, point, add); }


void LoadPathIntoEditValues(EditorState& editor, PathPoint* point) {
  EditValues v = BlankEditValues(editor.edit);
  if (Live(point)) {
    v.position = point->GetObjectPosition();
    v.label = point->label;
    v.script = point->eventScript;
    v.command = int32_t(point->triggerCommand);
    v.operand1 = point->operand1;
    v.operand2 = point->operand2;
    v.activeScript = point->active ? 1 : 0;
  }
  // A point has no turn, group or option bits of its own: those stay as
  // they were (the dialog keeps them for the next unit).
  v.rotation = editor.edit.rotation;
  v.group = std::move(editor.edit.group);
  v.options = editor.edit.options;
  editor.edit = std::move(v);
  NoteShownObject(editor, EditorTool::Paths, Live(point) ? point : nullptr);
  FillEditDialog(editor);
  if (editor.dialog) platform::EnableControl(editor.dialog, kEdEditOutside, Live(point));
}

// [SECTION] Apply

int ApplyDialogToPath(EditorState& editor) {
  if (!editor.world) return 0;
  std::vector<PathPoint*> points = Selected(editor);
  if (points.size() >= 2) {
    Ask(editor, core::Sjis("複数選択時にはパラメータを直接入力できません。"), kEditorCaption, platform::kMbOk);
    return 0;
  }
  ReadEditDialog(editor);
  if (points.empty()) return 0;
  EditValues& v = editor.edit;
  PathPoint* p = points.front();
  // A label that would make a new pair is refused before anything is
  // taken; one the point bore already stays, though a placement file gave
  // it to another point too (the script files keep them apart).
  if (!SameLabel(p->label, v.label) && LabelBorne(editor, v.label, p)) {
    Ask(editor, core::Sjis("ラベル名が重複しているパスがあります。"), core::kEngineCaption, platform::kMbOk);
    return 0;
  }
  PushPathUndo(editor, p, kUndoBefore);
  const std::string oldLabel = p->label;
  p->SetObjectPosition(v.position.x, v.position.y, v.position.z);
  units::SetPathPointLabel(*p, v.label.c_str());
  // An emptied Script box empties the script.
  units::SetPathPointScript(*p, v.script.c_str());
  units::SetPathPointTrigger(*p, uint32_t(v.command), v.operand1.c_str(), v.operand2.c_str());
  p->active = v.activeScript ? 1 : 0;
  RecentreChain(editor, p, p);
  // A renamed point's old file would never be read or deleted again.
  if (!SameLabel(oldLabel, p->label)) {
    if (!p->fileName.empty()) units::DeleteEventScriptFile(*p);
    DeleteScriptFileOfLabel(editor, oldLabel, p);
  }
  PushPathUndo(editor, p, kUndoAfter);
  MarkChanged(editor);
  SelectPath(editor, p, 0);
  return 1;
}

// [SECTION] Chains: re-centre, delete, join

namespace {

// An on-curve point back amid its links, recorded when it moves: undo
// gives back the place it had (a point read from a file need not lie
// exactly amid its links), never a midpoint worked out again.
void CentreRecorded(EditorState& editor, PathPoint* p) {
  const Vec3 was = p->GetObjectPosition();
  if (!units::CenterPathPointBetweenLinks(*p)) return;
  const Vec3 now = p->GetObjectPosition();
  if (SameVec(was, now)) return;
  p->SetObjectPosition(was.x, was.y, was.z);
  PushPathUndo(editor, p, kUndoBefore);
  p->SetObjectPosition(now.x, now.y, now.z);
  PushPathUndo(editor, p, kUndoAfter);
}

}  // namespace

void RecentreChain(EditorState& editor, PathPoint* point, const PathPoint* open) {
  MarkChanged(editor);
  for (PathPoint* p : ChainOf(point)) {
    if (p == open) units::CenterPathPointBetweenLinks(*p);
    else CentreRecorded(editor, p);
  }
}

PathPoint* DeletePathPoint(EditorState& editor, PathPoint* d) {
  if (!Live(d) || !editor.world) return nullptr;
  PathPoint* n = d->next;
  PathPoint* p = d->prev;
  PathPoint* r = n ? n->next : nullptr;
  PathPoint* s = p ? p->prev : nullptr;
  // Round a short loop the outer points may be the point itself.
  if (r == d) r = nullptr;
  if (s == d) s = nullptr;
  bool kept = false;
  if (r && s && r != p && s != n) {
    // The inverse of a split: D stays amid S and R as the other kind.
    kept = true;
    PushPathUndo(editor, d, kUndoBefore);
    RemovePoint(editor, n);
    RemovePoint(editor, p);
    const Vec3 at = Midpoint(s->GetObjectPosition(), r->GetObjectPosition());
    d->SetObjectPosition(at.x, at.y, at.z);
    const Vec3 a = Midpoint(s->GetObjectAngles(), r->GetObjectAngles());
    d->SetObjectAngles(a.x, a.y, a.z);
    d->onCurve = d->onCurve ? 0 : 1;
    PushPathUndo(editor, d, kUndoAfter);
  } else {
    const bool takeNext = n && (!p || !r || s);
    const bool takePrev = p && !(n && s);
    RemovePoint(editor, d);
    if (takeNext) RemovePoint(editor, n);
    if (takePrev) RemovePoint(editor, p);
  }
  // The outer points go back between their links, or go when left alone.
  for (PathPoint* outer : {r, s}) {
    if (!Live(outer)) continue;
    if (outer->next || outer->prev) CentreRecorded(editor, outer);
    else RemovePoint(editor, outer);
  }
  if (kept && Live(d) && d->next && d->prev && d->next->next && d->next->next == d->prev->prev) {
    // A loop of four is no path: it goes whole.
    PathPoint* across = d->next->next;
    for (PathPoint* q : {across, d->next, d->prev, d}) RemovePoint(editor, q);
  }
  if (kept && Live(d)) {
    RecentreChain(editor, d);
  }
  MarkChanged(editor);
  if (!Live(d)) d = nullptr;
  // What the deletion took leaves the selection, each start with its point.
  EditorSelection& sel = editor.selection;
  if (sel.tool == EditorTool::Paths)
    sel.picked.erase(std::remove_if(sel.picked.begin(), sel.picked.end(),
                                    [](const EditorPick& p) { return !Live(AsPoint(p.object)); }),
                     sel.picked.end());
  FollowSelectionInDialog(editor);
  // A point kept moved to its outer neighbours' midpoint: shown there.
  if (kept && Live(d) && editor.shown == d) LoadPathIntoEditValues(editor, d);
  return kept ? d : nullptr;
}

PathPoint* JoinPathEnds(EditorState& editor, PathPoint* p) {
  if (!Live(p) || !editor.world || (p->next && p->prev)) return nullptr;
  const Vec3 at = p->GetObjectPosition();
  PathPoint* q = nullptr;
  ForEachLivePoint(editor, [&](PathPoint& c) {
    if (q || &c == p || (c.next && c.prev)) return;
    if (platform::Vec3Length(platform::Vec3Subtract(c.GetObjectPosition(), at)) > kJoinReach) return;
    const int forward = units::CountLinksForward(*p, &c), backward = units::CountLinksBackward(*p, &c);
    if ((forward < 0 || forward > kJoinMinLinks) && (backward < 0 || backward > kJoinMinLinks)) q = &c;
  });
  if (!q) return nullptr;
  // 1. Both ends facing the same way: Q's chain is turned round.
  if ((!p->next && !q->next) || (!p->prev && !q->prev)) {
    std::vector<PathPoint*> chain = ChainOf(q);
    for (PathPoint* c : chain) PushPathUndo(editor, c, kUndoBefore);
    for (PathPoint* c : chain) std::swap(c->next, c->prev);
    for (PathPoint* c : chain) PushPathUndo(editor, c, kUndoAfter);
  }
  // 2. Both scripts go on with Q.
  std::string merged;
  if (!q->eventScript.empty() && !p->eventScript.empty()) merged = q->eventScript + "\r\n" + p->eventScript;
  else merged = !q->eventScript.empty() ? q->eventScript : p->eventScript;
  // 3. P's neighbour takes Q in P's place.
  const bool forward = !p->next;
  PathPoint* r = forward ? p->prev : p->next;
  RemovePoint(editor, p);
  if (r) {
    PushPathUndo(editor, r, kUndoBefore);
    PushPathUndo(editor, q, kUndoBefore);
    if (forward) {
      r->next = q;
      q->prev = r;
    } else {
      r->prev = q;
      q->next = r;
    }
    if (!merged.empty()) units::SetPathPointScript(*q, merged.c_str());
    PushPathUndo(editor, r, kUndoAfter);
    PushPathUndo(editor, q, kUndoAfter);
  }
  MarkChanged(editor);
  RecentreChain(editor, q);
  return q;
}

// [SECTION] Path scripts

namespace {

// The question when a point's script file changed outside: Yes takes the
// file's text in place of the script, edits made in the editor since the
// file was written included.
constexpr char kScriptChangedOutside[] =
    "パス[%s]のスクリプトが外部から変更されました。\n"
    "更新すると、書き出した後にエディタで加えた変更は失われます。更新しますか？";

}  // namespace

// Nothing here was asked for by a hand: a file refused (something else at
// its name, the folder not the engine's own) is a log line.
int WritePathScriptsToTemp(EditorState& editor, PathPoint* point, int rewrite, const platform::FileTime* time) {
  auto find = [&](PathPoint& p) {
    std::string why;
    units::FindEventScriptFile(p, kPathScriptFolder, rewrite, time, ScriptFileTag(editor, p), &why);
    if (!why.empty()) LogScriptFileRefusal(editor, why);
  };
  if (point) {
    if (rewrite) editor.files.now = CurrentFileTime();
    if (Live(point)) find(*point);
    return 1;
  }
  ForEachLivePoint(editor, find);
  return 1;
}

int DeletePathScriptFiles(EditorState& editor) {
  int deleted = 0;
  ForEachLivePoint(editor, [&](PathPoint& p) { deleted += units::DeleteEventScriptFile(p); });
  return deleted;
}

int EditPathScriptExternally(EditorState& editor) {
  std::vector<PathPoint*> points = Selected(editor);
  if (points.empty() || points.front()->label.empty()) return 0;
  PathPoint& p = *points.front();
  std::string why;
  const char* name = units::WriteEventScriptFile(p, kPathScriptFolder, ScriptFileTag(editor, p), &why);
  if (!name) {
    if (editor.world)
      core::Logf(editor.world->log, core::kLogError, "editor: the path script [%s] cannot be written: %s\n",
                 p.label.c_str(), why.c_str());
    std::string text = core::Sjis("パス[") + p.label + core::Sjis("]のスクリプトをファイルに書き出せません。\n") + why;
    Ask(editor, text.c_str(), kEditorCaption, platform::kMbOk | platform::kMbIconError);
    return 0;
  }
  const std::string disk = platform::ResolvePath(name);
  const bool opened = editor.dialogs.openExternally ? editor.dialogs.openExternally(editor.dialogs.user, disk.c_str())
                                                    : platform::OpenWithDefaultProgram(disk.c_str());
  if (!opened) {
    // No outside editor started: the user is told which file to edit by
    // hand; the editor reads it back when it changes, as it would.
    // The working folder is this disk's (UTF-8); the file's own name holds
    // the label's bytes as they are (Shift-JIS), so only the folder is
    // turned for the box.
    const bool relative = disk.empty() || disk[0] != '/';
    const std::string where = relative ? platform::WorkingFolder() + "/" + disk : disk;
    if (editor.world)
      core::Logf(editor.world->log, core::kLogError, "editor: no outside editor started for %s; edit it by hand\n",
                 where.c_str());
    const std::string shown = relative ? platform::Utf8ToCp932(platform::WorkingFolder()) + "/" + disk : disk;
    const std::string text =
        std::string(core::Sjis("外部エディタを起動できません。次のファイルを直接編集してください。")) + "\n" + shown;
    AskUser(editor, text.c_str(), kEditorCaption, platform::kMbOk | platform::kMbIconWarning, editor.window);
  }
  return 1;
}

int ReloadChangedPathScript(EditorState& editor) {
  PathPoint* changed = nullptr;
  ForEachLivePoint(editor, [&](PathPoint& p) {
    // The check notes the file's time: one outside change is offered once.
    if (!changed && units::IsEventScriptFileNewer(p)) changed = &p;
  });
  if (!changed) return 0;
  std::string text(changed->label.size() + sizeof kScriptChangedOutside + 64, '\0');
  std::snprintf(text.data(), text.size(), core::Sjis(kScriptChangedOutside), changed->label.c_str());
  if (Ask(editor, text.c_str(), kEditorCaption, platform::kMbYesNo) == platform::kIdYes) {
    const std::string before = changed->eventScript;
    std::string why;
    units::ReloadEventScriptFile(*changed, &why);
    if (!why.empty()) {
      // The script stays as it was; the box names the file and why.
      LogScriptFileRefusal(editor, why);
      std::string refused = core::Sjis("パス[") + changed->label + core::Sjis("]のスクリプトを読み込めません。\n") + why;
      Ask(editor, refused.c_str(), kEditorCaption, platform::kMbOk | platform::kMbIconError);
      return 1;
    }
    // Recorded with the script it had, then with the one read.
    std::string read = changed->eventScript;
    units::SetPathPointScript(*changed, before.c_str());
    PushPathUndo(editor, changed, kUndoBefore);
    units::SetPathPointScript(*changed, read.c_str());
    PushPathUndo(editor, changed, kUndoAfter);
    MarkChanged(editor);
    // The user is taken to what changed.
    ShowPathInEditor(editor, changed);
  }
  return 1;
}

// [SECTION] The step

void UpdatePathEditMode(EditorState& editor, int /*step*/) {
  if (editor.world) RunGesture(editor, kPathGesture);
}

// [SECTION] The path list

std::string PathListRow(const PathPoint& point) {
  const Vec3 at = point.GetObjectPosition();
  // An unlabelled point is listed for the path it begins, or for the loop
  // it stands on.
  const char* name = !point.label.empty() ? point.label.c_str() : point.prev ? "(loop)" : "(terminal)";
  char row[512];
  std::snprintf(row, sizeof row, "[%03d]%16s ( %.2f , %.2f , %.2f )", point.poolSlot, name, double(at.x),
                double(at.y), double(at.z));
  return row;
}

namespace {

// The points the list shows, in pool order: each labelled point, the first
// point of each open path, and for a loop without any label (it has no
// first point) its point of the lowest slot, so that every path can be
// found in the list.
std::vector<PathPoint*> ListedPoints(EditorState& editor) {
  std::vector<PathPoint*> listed;
  std::unordered_set<const PathPoint*> walked;
  auto seen = [&walked](const PathPoint* p) { return walked.count(p) != 0; };
  ForEachLivePoint(editor, [&](PathPoint& p) {
    if (!p.label.empty() || !p.prev) {
      listed.push_back(&p);
      return;
    }
    if (seen(&p)) return;
    // Forward from the point: the path's end, a point walked before (then
    // this is no new loop), or round to the point itself.
    bool labelled = false;
    const PathPoint* q = &p;
    do {
      walked.insert(q);
      if (!q->label.empty()) labelled = true;
      q = q->next;
    } while (q && q != &p && !seen(q));
    if (q == &p && !labelled) listed.push_back(&p);
  });
  return listed;
}

void ChooseListedPoints(EditorState& editor, platform::Dialog* dialog) {
  world::GameWorld& w = *editor.world;
  std::vector<int> slots;
  for (int row = 0; row < platform::GetItemCount(dialog, kPathListControl); row++) {
    if (!platform::IsItemSelected(dialog, kPathListControl, row)) continue;
    const std::string text = platform::GetItemText(dialog, kPathListControl, row);
    if (text.size() > 1 && text[0] == '[') slots.push_back(std::atoi(text.c_str() + 1));
  }
  if (slots.empty() || !w.pathPoints) return;
  ChooseEditorMode(editor, EditorTool::Paths);
  editor.selection.picked.clear();
  Vec3 forward{};
  CameraFrame(editor.camera, nullptr, nullptr, &forward);
  for (int slot : slots) {
    PathPoint* p = units::GetPathPointAt(*w.pathPoints, slot);
    if (!p) continue;
    SelectPath(editor, p, 1);
    editor.camera.position = platform::Vec3Subtract(p->GetObjectPosition(),
                                                    platform::Vec3Scale(forward, kListViewBack * ScaleOf(editor)));
  }
  // Rows whose points are gone since the list opened chose nothing.
  FollowSelectionInDialog(editor);
}

}  // namespace

int PathListDialogProc(platform::Dialog* dialog, platform::DialogMessage message, int control) {
  auto* editor = static_cast<EditorState*>(platform::GetDialogUser(dialog));
  if (!editor || !editor->world) return 0;
  switch (message) {
    case platform::DialogMessage::kInit:
      platform::ClearItems(dialog, kPathListControl);
      for (PathPoint* p : ListedPoints(*editor)) platform::AddItem(dialog, kPathListControl, PathListRow(*p).c_str());
      return 1;
    case platform::DialogMessage::kCommand:
      return EndOnOkOrCancel(dialog, control, [&] { ChooseListedPoints(*editor, dialog); });
    default: return 0;
  }
}

int OpenPathListDialog(EditorState& editor, platform::Window* owner) {
  if (!editor.world) return 0;
  return platform::RunModalDialog(kPathListResource, PathListDialogProc, &editor, owner);
}

}  // namespace editor
