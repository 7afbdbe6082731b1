// editor_draw.cpp -- the editor's picture: its models and textures, the
// grid and area markers, the overlay (blinking selection, grid, area, mode
// title, cursor texts) and the path lines.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "render/render_public.h"
#include "units/units_paths.h"
#include "units/units_services.h"
#include "world/world_map.h"
#include "world/world_public.h"

namespace editor {

using platform::Vec3;

// The editor's models, textures and display objects (made by LoadEditorArt
// when there is a renderer; the editor works without them).
struct EditorArt {
  render::TextureHolder filmTexture, areaTexture1, areaTexture2, pathBoxTexture;
  render::CMesh filmModel, areaModel, pathBoxModel, systemBoxModel;
  render::DisplayObject cursorMarker;
  render::DisplayObject grid[EditorView::kGridSide * EditorView::kGridSide];
  render::DisplayObject areaMarker;
  render::DisplayObject pathBox;  // moved to each path point and link in turn
  // The placement cursor of the Unit and Map Editors: the definition or
  // model a click would place, shown where it would stand (no model:
  // hidden).
  render::DisplayObject unitCursor;
  render::GraphicsSystem* graphics = nullptr;

  ~EditorArt() {
    if (!graphics) return;
    for (render::TextureHolder* t : {&filmTexture, &areaTexture1, &areaTexture2, &pathBoxTexture})
      t->ReleaseTexture(*graphics);
  }
};

namespace {

constexpr const char* kFilmTexture = "ZadAzorad\\TargetFilm.png";
constexpr const char* kFilmModel = "ZadAzorad\\TargetFilm.x";
constexpr const char* kAreaTexture1 = "ZadAzorad\\TargetArea1.jpg";
constexpr const char* kAreaTexture2 = "ZadAzorad\\TargetArea2.jpg";
constexpr const char* kAreaModel = "ZadAzorad\\TargetArea.x";
constexpr const char* kPathBoxTexture = "ZadAzorad\\PathBox.bmp";
constexpr const char* kPathBoxModel = "ZadAzorad\\PathBox.x";
constexpr const char* kSystemBoxModel = "ZadAzorad\\SystemBox.x";
// Additive blending: the area's and a selected path's look.
constexpr uint32_t kAdditive = 0x8000;
// The draw modes a path box takes: a model with an additive texture draws
// as added light without depth writes, any other as a plain mesh.
constexpr int kPlainMeshMode = 0;
constexpr int kAddedLightMode = 4;
// How much larger a selected path point's blinking mark is than its box.
constexpr float kSelectedPointGrowth = 1.6f;

void LoadTexture(EditorState& editor, render::TextureHolder& holder, const char* name, uint32_t flags) {
  if (holder.LoadTextureFile(*editor.world->graphics, name, flags)) return;
  core::Logf(editor.world->log, core::kLogError, "editor texture [%s] not loaded\n", name);
}

void LoadModel(EditorState& editor, render::CMesh& model, const char* name, render::TextureHolder* texture) {
  if (!model.LoadXFile(*editor.world->graphics, name, 0)) {
    core::Logf(editor.world->log, core::kLogError, "editor model [%s] not loaded\n", name);
    return;
  }
  if (texture && texture->texture) model.SetMeshTexture(-1, -1, texture);
}

}  // namespace

void LoadEditorArt(EditorState& editor) {
  world::GameWorld* w = editor.world;
  if (!w || !w->graphics) return;
  auto art = std::make_shared<EditorArt>();
  art->graphics = w->graphics;
  const float scale = ScaleOf(editor);
  LoadTexture(editor, art->filmTexture, kFilmTexture, 0);
  LoadModel(editor, art->filmModel, kFilmModel, &art->filmTexture);
  art->cursorMarker.SetObjectModel(&art->filmModel);
  for (render::DisplayObject& marker : art->grid) {
    marker.SetObjectModel(&art->filmModel);
    marker.SetObjectScale(scale, scale, scale);
  }
  LoadTexture(editor, art->areaTexture1, kAreaTexture1, kAdditive);
  LoadTexture(editor, art->areaTexture2, kAreaTexture2, kAdditive);
  LoadModel(editor, art->areaModel, kAreaModel, &art->areaTexture1);
  art->areaMarker.SetObjectModel(&art->areaModel);
  art->areaMarker.SetObjectScale(100.0f, 100.0f, 100.0f);
  LoadTexture(editor, art->pathBoxTexture, kPathBoxTexture, 0);
  LoadModel(editor, art->pathBoxModel, kPathBoxModel, &art->pathBoxTexture);
  LoadModel(editor, art->systemBoxModel, kSystemBoxModel, &art->pathBoxTexture);
  editor.art = art;
}

void PlaceGridMarkers(EditorState& editor) {
  if (!editor.art) return;
  for (int k = 0; k < EditorView::kGridSide * EditorView::kGridSide; k++) {
    const Vec3& p = editor.view.grid[k];
    editor.art->grid[k].SetObjectPosition(p.x, p.y, p.z);
  }
}

void PlaceAreaMarker(EditorState& editor, bool ctrl) {
  if (!editor.art) return;
  EditorArt& art = *editor.art;
  // The area in the frame of the camera's yaw, the marker's own axes; a
  // negative extent flips the marker on that axis.
  const EditorArea area = AreaOf(editor);
  art.areaMarker.SetObjectPosition(area.start.x, area.start.y, area.start.z);
  art.areaMarker.SetObjectAngles(0.0f, editor.camera.angles.y, 0.0f);
  art.areaMarker.SetObjectScale(area.ex, 100.0f * ScaleOf(editor), area.ez);
  art.areaModel.SetMeshTexture(-1, -1, ctrl ? &art.areaTexture2 : &art.areaTexture1);
}

void PlaceUnitCursor(EditorState& editor, render::CMesh* model, const Vec3& at, const Vec3& angles,
                     const Vec3& scale) {
  if (!editor.art) return;
  render::DisplayObject& cursor = editor.art->unitCursor;
  cursor.SetObjectModel(model);
  cursor.SetObjectPosition(at.x, at.y, at.z);
  cursor.SetObjectAngles(angles.x, angles.y, angles.z);
  cursor.SetObjectScale(scale.x, scale.y, scale.z);
}

void HideUnitCursor(EditorState& editor) {
  if (editor.art) editor.art->unitCursor.SetObjectModel(nullptr);
}

void HideAreaMarker(EditorState& editor) {
  if (editor.art) editor.art->areaMarker.SetObjectScale(0.0f, 0.0f, 0.0f);
}

void DrawEditorOverlay(EditorState& editor, int step) {
  world::GameWorld* w = editor.world;
  if (!w || !w->graphics) return;
  render::GraphicsSystem& gs = *w->graphics;
  const EditorView& v = editor.view;
  if (editor.art) {
    EditorArt& art = *editor.art;
    // The selection blinks: three steps drawn again over everything, three
    // not.
    if (step % 6 < 3) {
      const uint32_t depth = gs.GetRenderFlags() & render::kRenderDepthTest;
      gs.ClearRenderFlags(render::kRenderDepthTest);
      if (editor.tool != EditorTool::None && v.cursorValid) {
        art.cursorMarker.SetObjectPosition(v.cursor.x, v.cursor.y, v.cursor.z);
        const float s = ScaleOf(editor) * 0.2f;
        art.cursorMarker.SetObjectScale(s, s, s);
        art.cursorMarker.DrawObject(gs);
      }
      if ((editor.tool == EditorTool::Units || editor.tool == EditorTool::Map) && art.unitCursor.GetObjectModel())
        art.unitCursor.DrawObject(gs);
      // Drawn again as they were, the selection would look the same as the
      // rest wherever nothing hides it: it is drawn twice as bright.
      const uint32_t bright = gs.GetRenderFlags() & render::kRenderColorX2;
      gs.SetRenderFlags(render::kRenderColorX2);
      // The picks are units or map objects as the tool is (path points are
      // drawn with their paths).
      if (editor.selection.tool == EditorTool::Units || editor.selection.tool == EditorTool::Map)
        for (const EditorPick& pick : editor.selection.picked)
          if (pick.object) pick.object->DrawObject(gs);
      if (!bright) gs.ClearRenderFlags(render::kRenderColorX2);
      if (depth) gs.SetRenderFlags(render::kRenderDepthTest);
    }
    for (render::DisplayObject& marker : art.grid) marker.DrawObject(gs);
    if (art.areaMarker.GetObjectScale().x != 0.0f) art.areaMarker.DrawObject(gs);
  }

  // The mode title in the top left corner, and the cursor's texts beside
  // the mouse.
  static const char* const kTitles[4] = {"\n", "ユニット編集モード\n", "パス編集モード\n", "地形編集モード\n"};
  const int mode = int(editor.tool) >= 0 && int(editor.tool) < kEditorToolCount ? int(editor.tool) : 0;
  gs.SetFont(core::Sjis("ＭＳ 明朝"), 18, 0xFFFFFFFFu, 0);
  gs.DrawText(-512.0f, -366.0f, core::Sjis(kTitles[mode]) , 0);
  if (!v.cursorValid || !editor.input.mouse) return;
  char text[512];
  const float deg = 180.0f / 3.1415927f;
  int n = std::snprintf(text, sizeof text, "X:%7.1f Y:%7.1f Z:%7.1f\nRx:%6.1f Ry:%6.1f Rz:%6.1f\n", v.cursor.x,
                        v.cursor.y, v.cursor.z, editor.camera.angles.x * deg, editor.camera.angles.y * deg,
                        editor.camera.angles.z * deg);
  if (n < 0 || size_t(n) >= sizeof text) n = int(sizeof text) - 1;
  if (v.pointUnder)
    std::snprintf(text + n, sizeof text - size_t(n), "Path:%s\n", v.pointUnder->label.c_str());
  else if (v.unitUnder && v.unitUnder->type)
    std::snprintf(text + n, sizeof text - size_t(n), "%s\n", v.unitUnder->type->key.c_str());
  else if (v.objectUnder[0] && v.objectUnder[0]->definition)
    std::snprintf(text + n, sizeof text - size_t(n), "%s\n", v.objectUnder[0]->definition->name.c_str());
  const float h = v.screenHeight > 0 ? float(v.screenHeight) : 768.0f;
  const float unit = h / 768.0f;
  gs.DrawText((float(editor.input.mouse->x) - float(v.screenWidth) / 2.0f) / unit,
              (float(editor.input.mouse->y) - h / 2.0f) / unit, text, 0);
}

namespace {

// A path as it is drawn: its points in link order from its first point, and
// whether the last links back to the first (a loop, whose every point has a
// previous one).
struct PathChain {
  std::vector<units::PathPoint*> points;
  bool closed = false;
};

// Every path of the pool once: the chains from their first points, then the
// loops, each from its point in the lowest slot. A walk stops at a point it
// has met, so even links that do not answer each other end.
std::vector<PathChain> PathChains(const units::PathPointPool& pool) {
  const int count = units::CountPathPoints(pool);
  std::vector<bool> met(size_t(count), false);
  auto seen = [&](const units::PathPoint* p) {
    return p->poolSlot >= 0 && p->poolSlot < count ? bool(met[size_t(p->poolSlot)]) : true;
  };
  std::vector<PathChain> chains;
  auto walk = [&](units::PathPoint* first) {
    PathChain chain;
    for (units::PathPoint* p = first; p && !seen(p); p = p->next) {
      met[size_t(p->poolSlot)] = true;
      chain.points.push_back(p);
      chain.closed = p->next == first && chain.points.size() > 1;
    }
    if (!chain.points.empty()) chains.push_back(std::move(chain));
  };
  for (int pass = 0; pass < 2; pass++)
    for (int slot = 0; slot < count; slot++) {
      units::PathPoint* p = units::GetPathPointAt(pool, slot);
      if (!p || seen(p)) continue;
      if (pass == 1 || !p->prev) walk(p);
    }
  return chains;
}

// A link's width on screen, in pixels, whatever the camera's distance: a
// line a fixed share of its distance wide (the old 0.2%) was under two
// pixels at the reset camera and a fraction of one higher up, where the
// box's dark rim was all that showed of it. The path box's bright middle
// needs a few pixels between its rims.
constexpr float kPathLinePixels = 5.0f;

// World units of link width per unit of distance from the camera, for
// kPathLinePixels on the screen (the view spreads 2 tan(fov / 2) units per
// unit of distance over the screen's height).
float LineWidthPerDistance(const EditorState& editor) {
  const float height = editor.view.screenHeight > 0 ? float(editor.view.screenHeight) : 768.0f;
  const float fov = editor.view.fov > 0.0f ? editor.view.fov : kEditorFov;
  return kPathLinePixels * 2.0f * std::tan(fov * 0.5f) / height;
}

// One chain of path points: a box at each point (an on-curve point half
// the size of a control point, both growing with the distance so they keep
// their size on screen), turned along its link, and the links between them
// (a closed chain's last point links back to its first), each as wide on
// screen at its far end as anywhere. `grow` scales the boxes (the selected
// points' marks).
void DrawChain(EditorState& editor, const std::vector<Vec3>& at, const std::vector<bool>& onCurve, bool closed,
               float grow = 1.0f) {
  render::GraphicsSystem& gs = *editor.world->graphics;
  EditorArt& art = *editor.art;
  render::DisplayObject& box = art.pathBox;
  const Vec3 eye = editor.camera.position;
  const float widthRate = LineWidthPerDistance(editor);
  for (size_t i = 0; i < at.size(); i++) {
    const float distance = platform::Vec3Length(platform::Vec3Subtract(at[i], eye));
    // The pick finds a point by this box.
    const float s = distance * (onCurve[i] ? kOnCurveBoxRate : kControlBoxRate) * grow;
    const bool hasNext = i + 1 < at.size() || (closed && at.size() > 1);
    const Vec3& next = i + 1 < at.size() ? at[i + 1] : at[0];
    Vec3 link = hasNext ? platform::Vec3Subtract(next, at[i])
                        : i > 0 ? platform::Vec3Subtract(at[i - 1], at[i]) : Vec3{0, 0, 1};
    if (platform::Vec3Length(link) <= 0.0f) link = Vec3{0, 0, 1};
    box.SetObjectModel(&art.pathBoxModel);
    box.SetObjectPosition(at[i].x, at[i].y, at[i].z);
    box.SetObjectLookAt(link, nullptr);
    box.SetObjectScale(s, s, s);
    box.DrawObject(gs);
    if (!hasNext) continue;
    // The link: the system box stretched from this point to the next.
    const Vec3 d = link;
    const float length = platform::Vec3Length(d);
    if (length <= 0.0f) continue;
    const float farther = std::max(distance, platform::Vec3Length(platform::Vec3Subtract(next, eye)));
    const float width = farther * widthRate * 0.5f;  // the box spans -1 to 1
    box.SetObjectModel(&art.systemBoxModel);
    box.SetObjectPosition(at[i].x + d.x * 0.5f, at[i].y + d.y * 0.5f, at[i].z + d.z * 0.5f);
    box.SetObjectLookAt(d, nullptr);
    box.SetObjectScale(width, width, length * 0.5f);
    box.DrawObject(gs);
  }
}

}  // namespace

void DrawEditorPaths(EditorState& editor, int step) {
  world::GameWorld* w = editor.world;
  if (!w || !w->graphics || !w->pathPoints || !editor.art) return;
  EditorArt& art = *editor.art;
  render::GraphicsSystem& gs = *w->graphics;
  const EditorView& v = editor.view;
  const bool blinkOn = step % 6 < 3;
  std::vector<Vec3> at;
  std::vector<bool> onCurve;
  std::vector<Vec3> marked;
  std::vector<bool> markedOnCurve;
  // Paths are the editor's marks over the scene, drawn over the ground and
  // everything on it: a path laid on the ground (or a loop over hills) is
  // seen whole, not in the pieces that stand above the terrain. Neither the
  // haze nor the sun changes their colours: from high up the haze washed
  // them into the ground's.
  constexpr uint32_t kSceneLook = render::kRenderDepthTest | render::kRenderFog | render::kRenderLighting;
  const uint32_t sceneLook = gs.GetRenderFlags() & kSceneLook;
  // A draw mode taken turns the fog and the light back on: the boxes' mode
  // (added light while glowing, plain otherwise) is taken first and the
  // scene's look cleared after it, so that the draws change nothing.
  auto bareLook = [&](bool glowing) {
    gs.SetDrawMode(glowing ? kAddedLightMode : kPlainMeshMode);
    gs.ClearRenderFlags(kSceneLook);
  };
  // The selected points, sorted once: every point of every path asks.
  std::vector<units::PathPoint*> selected = editor.selection.PathPoints();
  std::sort(selected.begin(), selected.end());
  for (const PathChain& chain : PathChains(*w->pathPoints)) {
    bool chainSelected = false;
    at.clear();
    onCurve.clear();
    for (units::PathPoint* p : chain.points) {
      at.push_back(p->GetObjectPosition());
      onCurve.push_back(p->onCurve != 0);
      if (!std::binary_search(selected.begin(), selected.end(), p)) continue;
      chainSelected = true;
      marked.push_back(at.back());
      markedOnCurve.push_back(onCurve.back());
    }
    // Every path stays in sight; a selected one glows on three steps of
    // every six.
    const bool glow = chainSelected && blinkOn;
    bareLook(glow);
    if (glow) art.pathBoxTexture.SetTextureFlags(kAdditive);
    DrawChain(editor, at, onCurve, chain.closed);
    if (glow) art.pathBoxTexture.ClearTextureFlags(kAdditive);
  }
  // The selected points themselves blink over everything, larger and
  // brighter, each on its own (no links).
  if (blinkOn && !marked.empty()) {
    const uint32_t bright = gs.GetRenderFlags() & render::kRenderColorX2;
    gs.SetRenderFlags(render::kRenderColorX2);
    bareLook(false);
    for (size_t i = 0; i < marked.size(); i++)
      DrawChain(editor, {marked[i]}, {bool(markedOnCurve[i])}, false, kSelectedPointGrowth);
    if (!bright) gs.ClearRenderFlags(render::kRenderColorX2);
  }
  // The Path Editor's cursor over open ground: the path a click would draw
  // there, glowing.
  if (editor.tool == EditorTool::Paths && v.cursorValid && !v.pointUnder && !editor.selection.GrabbedPoint() && !v.areaDrag) {
    const Vec3 reach = NewPathReach(editor);
    bareLook(true);
    art.pathBoxTexture.SetTextureFlags(kAdditive);
    DrawChain(editor, {platform::Vec3Subtract(v.cursor, reach), v.cursor, platform::Vec3Add(v.cursor, reach)},
              {false, true, false}, false);
    art.pathBoxTexture.ClearTextureFlags(kAdditive);
  }
  if (sceneLook) gs.SetRenderFlags(sceneLook);
}

}  // namespace editor
