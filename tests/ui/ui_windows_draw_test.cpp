// ui_windows_draw_test.cpp -- windows drawn for real on a hidden window:
// a skinned frame read back pixel by pixel, a window whose skin is missing
// (text only), and the drawn look of every window kind saved for viewing
// when TKW4_WINDOW_SHOTS names a folder.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "render/render_fixture.h"
#include "test_support.h"

#include "core/core_public.h"
#include "ui/ui_public.h"

namespace {

class WindowDraw : public rendertest::RenderFixture {
 protected:
  ui::WindowManager windows;

  // A 256 x 192 target: one pixel is 4 units of the 2D layer.
  void Begin(int w = 256, int h = 192) {
    Start(1, w, h);
    gs.PresentFrame();  // fonts are made once the device has presented
    windows.graphics = &gs;
    UseTarget(w, h);
    gs.SetCamera2D(0.0f, 0.0f, 0.0f, 1.0f);
  }

  // A 48 x 48 skin: red corners, green edges and a blue middle where the
  // middle rows and columns (15 and 16, both sides of the cut at 16) cross;
  // the cut samples the two texels it lies between.
  void MakeSkin(int n) {
    std::vector<uint32_t> pixels(48 * 48);
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 48; x++) {
        bool edgeX = x < 15 || x > 16, edgeY = y < 15 || y > 16;
        pixels[size_t(y * 48 + x)] = edgeX && edgeY ? 0xFF0000 : edgeX || edgeY ? 0x00FF00 : 0x0000FF;
      }
    std::string bmp = rendertest::MakeBmp(48, 48, pixels);
    render::TextureHolder* skin = windows.Skin(n);
    ASSERT_NE(skin->LoadTextureFromMemory(gs, bmp.data(), int(bmp.size()), render::kTexNoColorKey), 0);
    skin->SetTextureFlags(render::kTexAddressMirror);
  }

  void Open(ui::MessageWindow* w) {
    for (int i = 0; i < 8; i++) w->StepWindow(nullptr, nullptr, nullptr);
  }

  void Shot(const char* name) {
    if (const char* folder = std::getenv("TKW4_WINDOW_SHOTS"))
      target.SaveTexture(gs, (std::string(folder) + "/" + name + ".bmp").c_str());
  }

  // Pixels of the target that are not black.
  int Lit(int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        std::vector<int> p = Pixel(x, y);
        lit += (p[0] | p[1] | p[2]) ? 1 : 0;
      }
    return lit;
  }
};

TEST_F(WindowDraw, ASkinnedFrameStretchesItsMiddleAndKeepsItsCorners) {
  Begin();
  MakeSkin(0);
  // 400 x 300 units from (-200, -160): pixels 78..178 by 56..131.
  ui::MessageWindow* w = windows.CreatePlaneWindow(0, -200.0f, -160.0f, 0.0f, 400, 300, -1);
  ASSERT_NE(w, nullptr);
  Open(w);
  windows.DrawWindows();
  Shot("skinned_plane");
  EXPECT_EQ(Pixel(80, 58), (std::vector<int>{255, 0, 0}));    // top-left corner
  EXPECT_EQ(Pixel(176, 129), (std::vector<int>{255, 0, 0}));  // bottom-right corner
  EXPECT_EQ(Pixel(128, 58), (std::vector<int>{0, 255, 0}));   // top edge
  EXPECT_EQ(Pixel(80, 96), (std::vector<int>{0, 255, 0}));    // left edge
  EXPECT_EQ(Pixel(128, 96), (std::vector<int>{0, 0, 255}));   // the stretched middle
  EXPECT_EQ(Pixel(60, 96), (std::vector<int>{0, 0, 0}));      // outside
  EXPECT_EQ(Pixel(128, 140), (std::vector<int>{0, 0, 0}));
}

TEST_F(WindowDraw, AWindowWithoutItsSkinShowsOnlyItsText) {
  Begin();
  // No skin files exist here: skin 5 did not load, skin 40 is not in the
  // table. Both windows draw their text and no frame.
  for (int skin : {5, 40}) {
    gs.SetRenderTarget(&target, 0, 1);
    windows.CloseWindows(-1);
    ui::MessageWindow* w = windows.CreatePlaneWindow(skin, -200.0f, -160.0f, 0.0f, 400, 300, -1);
    ASSERT_NE(w, nullptr);
    Open(w);
    windows.DrawWindows();
    EXPECT_EQ(Lit(0, 0, 256, 192), 0) << skin;  // empty text: nothing at all
    w->SetWindowText(nullptr, "Window text");
    Open(w);
    windows.DrawWindows();
    int inside = Lit(78, 56, 178, 131);
    EXPECT_GT(inside, 20) << skin;
    EXPECT_EQ(Lit(0, 0, 256, 192), inside) << skin;
  }
}

// A menu's last line (its descenders and its shadow included) ends above
// the bottom margin, as the first line starts below the top one: the
// sample games' menus had their last line down on the frame's border.
TEST_F(WindowDraw, AMenusLastLineEndsAboveItsBottomMargin) {
  Begin(1024, 768);  // one pixel is one unit
  for (const char* items : {"Play again\\nQuit", "Take off and engage\\nHold on the runway", "one\\ntwo\\ngjpqy"}) {
    SCOPED_TRACE(items);
    gs.SetRenderTarget(&target, 0, 1);
    windows.CloseWindows(-1);
    // No skin file here: only the text and the cursor bar (on the first line) draw.
    ui::MessageWindow* w = windows.CreateSelectWindow(5, -100.0f, -50.0f, 0.0f, 300, items, 0);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 40; i++) w->StepWindow(nullptr, nullptr, nullptr);  // open, every letter shown
    // On grey, the white letters and their black shadow both show.
    DrawQuad2D(-512, -384, 512, 384, gs.GetWhiteTexture()->texture, 0.5f, 0.5f, 0.5f, 1);
    const std::vector<int> grey = Pixel(0, 0);
    windows.DrawWindows();
    const int left = 512 - 100, top = 384 - 50, bottom = top + w->height;
    int lowest = -1;
    for (int y = top; y < bottom + 16; y++)
      for (int x = left; x < left + 300; x += 1)
        if (Pixel(x, y) != grey) {
          lowest = y;
          break;
        }
    ASSERT_GT(lowest, top) << "the lines show";
    EXPECT_LT(lowest, bottom - int(w->marginBottom)) << "the bottom margin stays clear; height " << w->height;
  }
}

TEST_F(WindowDraw, EveryWindowKindDraws) {
  Begin(512, 384);  // one pixel is 2 units
  MakeSkin(0);
  MakeSkin(6);
  ui::MessageWindow* plane = windows.CreatePlaneWindow(0, -480.0f, -360.0f, 0.0f, 440, 200, -1);
  plane->SetWindowText(core::Sjis("下位"), core::Sjis("日本語のテキスト\\nand English"));
  ui::MessageWindow* menu = windows.CreateSelectWindow(0, 40.0f, -360.0f, 0.0f, 300, "one\\ntwo\\nthree\\nfour\\nfive", 3);
  menu->SetWindowCursor(1);
  ui::MessageWindow* styled = windows.CreatePlaneWindow(6, -480.0f, 0.0f, 0.0f, 600, 300, -1);
  styled->SetWindowSkinStyle(6);
  styled->SetWindowText("Title", "Style six");
  for (int i = 0; i < 40; i++) windows.StepWindows(nullptr, nullptr, nullptr);
  windows.DrawWindows();
  Shot("window_kinds");
  EXPECT_GT(Lit(16, 12, 236, 112), 800);   // the plane window
  EXPECT_GT(Lit(276, 12, 426, 96), 800);   // the menu with its scroll bar
  EXPECT_GT(Lit(16, 192, 316, 342), 800);  // the style-6 window
  EXPECT_EQ(Lit(460, 200, 512, 384), 0);   // nothing elsewhere
  ui::WindowManager::ShowErrorWindow(&windows, "Error text\\nF12");
  for (int i = 0; i < 40; i++) windows.StepWindows(nullptr, nullptr, nullptr);
  gs.SetRenderTarget(&target, 0, 1);
  windows.DrawWindows();
  Shot("error_window");
}

// Window frames and text write nothing to the glare (or bloom) light, even
// when the object drawn just before them left a high glare rate behind.
TEST_F(WindowDraw, FramesAndTextWriteNoGlare) {
  struct Case {
    const char* header;
    int glareIndex;  // the render target the glare light goes to
  };
  // Lit pixels of a rectangle of any target, read in one go.
  auto litIn = [&](render::TextureHolder& h, int x0, int y0, int x1, int y1) {
    std::vector<uint8_t> bgr(size_t((x1 - x0) * (y1 - y0) * 3));
    EXPECT_EQ(h.ReadTexturePixels(gs, bgr.data(), x0, y0, x1, y1), int(bgr.size()));
    int n = 0;
    for (size_t i = 0; i < bgr.size(); i += 3) n += (bgr[i] | bgr[i + 1] | bgr[i + 2]) ? 1 : 0;
    return n;
  };
  Begin();
  MakeSkin(0);
  for (const Case& c : {Case{"#define GLARE 1\n", 1}, Case{"#define BLOOM 1\n#define GLARE 1\n", 2}}) {
    SCOPED_TRACE(c.header);
    windows.CloseWindows(-1);
    ASSERT_EQ(gs.CreateEffect(c.header), 1);
    ASSERT_EQ(gs.SetRenderTarget(&target, 0, 1), 0);
    render::TextureHolder light[2], white;
    for (render::TextureHolder& h : light) ASSERT_EQ(h.CreateRenderTarget(gs, 256, 192, platform::kFmtA8R8G8B8), 0u);
    for (int i = 1; i <= c.glareIndex; i++) ASSERT_EQ(gs.SetRenderTarget(&light[i - 1], i, 1), 0);
    render::TextureHolder& glare = light[c.glareIndex - 1];
    // A glowing white square at the top left (pixels 18..32 by 13..27), away
    // from the windows.
    ASSERT_EQ(white.CreateFilledTexture(gs, 1, 1, 0xFFFFFFFFu, 0), 0u);
    render::DisplayObject glow;
    glow.SetObjectTexture(gs, &white);
    glow.SetObjectScale(60.0f, 60.0f, 1.0f);
    glow.SetObjectPosition(-440.0f, -330.0f, 0.0f);
    glow.SetObjectGlareRate(0.5f);
    glow.DrawObject(gs);
    // A framed window and a frameless one, each with text.
    ui::MessageWindow* framed = windows.CreatePlaneWindow(0, -200.0f, -160.0f, 0.0f, 400, 300, -1);
    framed->SetWindowText("Sub text", "Window text\\nsecond line");
    ui::MessageWindow* bare = windows.CreatePlaneWindow(5, -200.0f, 160.0f, 0.0f, 400, 200, -1);
    bare->SetWindowText(nullptr, core::Sjis("日本語 text"));
    for (int i = 0; i < 40; i++) windows.StepWindows(nullptr, nullptr, nullptr);
    windows.DrawWindows();
    ASSERT_GT(litIn(target, 78, 56, 178, 131), 1000);  // the frame and its text are drawn
    ASSERT_GT(litIn(target, 78, 136, 178, 186), 20);   // the bare window's text
    EXPECT_EQ(litIn(glare, 20, 15, 30, 25), 100);      // the glow does reach the glare light
    for (int i = 0; i < c.glareIndex; i++) EXPECT_EQ(litIn(light[i], 60, 40, 256, 192), 0) << "target " << i + 1;
    for (int i = c.glareIndex; i >= 1; i--) gs.SetRenderTarget(nullptr, i, 0);
    for (render::TextureHolder& h : light) h.ReleaseTexture(gs);
    white.ReleaseTexture(gs);
  }
}

}  // namespace

namespace {

// The system package's sixteen skins, loaded by their file names from the
// content folder, frame a window of every style.
class SystemSkins : public WindowDraw {
 protected:
  test::ScopedWorkFolder folder;
  core::FilePackageTable packages;
};

TEST_F(SystemSkins, EverySkinLoadsAndFramesItsWindow) {
  const char* root = std::getenv("TKW4_SOURCE_DIR");
  std::filesystem::create_directory_symlink(std::filesystem::path(root ? root : ".") / "games" / "ZadAzorad",
                                            "ZadAzorad");
  gs.packages = &packages;
  Begin(1024, 768);  // one pixel a unit
  ASSERT_EQ(windows.LoadWindowSkins(-1, nullptr), 0);
  EXPECT_EQ(windows.LoadWindowSkins(-1, nullptr), -1);  // once only
  for (int n = 0; n < ui::WindowManager::kSkinCount; n++) {
    EXPECT_GT(windows.Skin(n)->width, 0) << n;
    EXPECT_TRUE(windows.Skin(n)->GetTextureFlags() & render::kTexAddressMirror) << n;
  }
  // Styles 0 to 7 in two rows of four; each window 240 x 300 at x0, y0.
  for (int n = 0; n < 8; n++) {
    float x0 = -500.0f + float(n % 4) * 250.0f, y0 = -370.0f + float(n / 4) * 370.0f;
    ui::MessageWindow* w = windows.CreatePlaneWindow(n, x0, y0, 0.0f, 240, 300, -1);
    ASSERT_NE(w, nullptr);
    w->SetWindowSkinStyle(n);
    w->SetWindowText(("Sub " + std::to_string(n)).c_str(), core::Sjis("スタイル\\nstyle text"));
  }
  ui::MessageWindow* menu = windows.CreateSelectWindow(8, 300.0f, 320.0f, 0.0f, 180, "one\\ntwo\\nthree\\nfour", 2);
  menu->SetWindowCursor(1);
  for (int i = 0; i < 40; i++) windows.StepWindows(nullptr, nullptr, nullptr);
  windows.DrawWindows();
  Shot("system_skins");
  // Every framed window shows something at its middle.
  for (int n = 0; n < 8; n++) {
    int px = 512 - 500 + (n % 4) * 250 + 120, py = 384 - 370 + (n / 4) * 370 + 150;
    EXPECT_GT(Lit(px - 5, py - 5, px + 5, py + 5), 0) << n;
  }
  windows.ReleaseWindows();
  EXPECT_EQ(windows.SkinsLoaded(), 0);
  EXPECT_EQ(windows.Skin(0)->width, 0);
}

}  // namespace
