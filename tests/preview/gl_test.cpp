// Models drawn into the view's frame buffer, the pixels read back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>

#include <GL/gl.h>
#include <GL/glext.h>

#include "DrawForm.h"
#include "dffDraw.h"
#include "modelfixture.h"

using namespace modelfix;

namespace {

// Side in pixels of the square frame buffer. SetUp passes it to InitGL, and At scales model
// coordinates by it.
constexpr int kSize = 64;
constexpr int kDepth = 3;  // the camera's distance from the model's origin

struct TRgb {
  int R, G, B;
};

::testing::AssertionResult Near(const QColor& C, TRgb Want, int Tol = 14) {
  // Each channel is checked on its own against the same tolerance. With the default 14, (250, 10,
  // 0) passes as Red, but (230, 0, 0) fails.
  if (std::abs(C.red() - Want.R) <= Tol && std::abs(C.green() - Want.G) <= Tol && std::abs(C.blue() - Want.B) <= Tol)
    return ::testing::AssertionSuccess();
  // The failure message carries both colours, so a failing EXPECT shows how far off the pixel was.
  return ::testing::AssertionFailure() << "got (" << C.red() << ", " << C.green() << ", " << C.blue() << "), want ("
                                       << Want.R << ", " << Want.G << ", " << Want.B << ")";
}

const TRgb Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255},
    Yellow{255, 255, 0};

// Every test gets a new view window with its own context. The window is drawn by hand: each test
// calls Draw or DrawTimerTimer itself, and no timer runs in the background.
class ModelView : public ::testing::Test {
 protected:
  std::unique_ptr<TGLWindow> W;
  // Model is built from Source.get(). Load therefore resets Model before replacing Source. The
  // declaration order also destroys Model before Source and before the window.
  std::unique_ptr<TMemoryStream> Source;
  std::unique_ptr<TVaskDff> Model;

  void SetUp() override {
    W = std::make_unique<TGLWindow>();
    // With the timer stopped, frames are drawn only when a test asks for one, so pixel and frame
    // counts stay predictable.
    W->DrawTimer->stop();
    // A fatal failure in SetUp keeps the test body from running, so a display without OpenGL
    // reports one clear cause per test.
    ASSERT_TRUE(W->GLReady) << "no OpenGL context on this display";
    W->InitGL(W.get(), kSize, kSize);
    // At's pixel mapping relies on the camera sitting kDepth units from the model's origin.
    W->ViewDepth = -kDepth;
  }
  void TearDown() override {
    // The context is made current first, so GL objects freed by the model and its dictionaries are
    // deleted in this window's context. Model goes before W for the same reason.
    if (W) W->MakeCurrent();
    Model.reset();
    W.reset();
  }

  void Load(const TModel& M, const std::vector<TTex>& Texs = {}) {
    // Build and the dictionary constructor both work with GL objects, so the window's context must
    // be current before either runs.
    W->MakeCurrent();
    Model.reset();
    Source = std::make_unique<TMemoryStream>(modelfix::Model(M));
    Model = std::make_unique<TVaskDff>(Source.get(), 0, Source->GetSize());
    Model->Build();
    if (!Texs.empty()) {
      TMemoryStream T(Dictionary(Texs));
      // The dictionary becomes the model's texture set 0, which is Draw's default TxdIndex.
      Model->Textures.push_back(std::make_unique<TVaskTxd>(T, 0, T.GetSize()));
    }
  }

  // Frames lists which frames' atomics are compiled into the window's model list. TxdIndex picks
  // the dictionary. DrawScene renders at kSize, and GrabFrame reads the pixels back.
  QImage Draw(const std::vector<int>& Frames = {0}, int TxdIndex = 0) {
    W->MakeCurrent();
    CompileModelList(W->ModelListId, Model.get(), Frames, TxdIndex);
    W->DrawScene(kSize, kSize);
    return W->GrabFrame();
  }

  // The pixel showing the model point (X, Y, 0).
  static QColor At(const QImage& Img, float X, float Y) {
    // Half is the model-space half width seen at distance kDepth with a 45-degree view: 3 ×
    // tan(22.5°) ≈ 1.243.
    const double Half = kDepth * std::tan(22.5 * M_PI / 180);
    // Example: X = 0.5 gives (0.402 + 1) / 2 × 64 ≈ 44.9, which becomes pixel column 44.
    const int Px = int((X / Half + 1) / 2 * kSize);
    // Image rows run downwards, so Y is flipped. Y = 0.5 gives (1 − 0.402) / 2 × 64 ≈ 19.1, which
    // is row 19.
    const int Py = int((1 - Y / Half) / 2 * kSize);
    // Clamping keeps points at or beyond the view's edge on the border pixels instead of reading
    // outside the image.
    return Img.pixelColor(std::clamp(Px, 0, kSize - 1), std::clamp(Py, 0, kSize - 1));
  }

  // Counts pixels brighter than grey 40. A black background counts zero, so the result measures
  // how much of the model was drawn.
  static int Lit(const QImage& Img) {
    int N = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X) N += qGray(Img.pixel(X, Y)) > 40;
    return N;
  }

  // Ticks or unticks a row of the display switches, as a click does.
  void Switch(const char* Item, bool On) {
    // Exactly one row must match. Otherwise the switch name is wrong and the test stops before
    // clicking.
    auto Found = W->SetupCLB->findItems(QString::fromLatin1(Item), Qt::MatchExactly);
    ASSERT_EQ(Found.size(), 1);
    Found[0]->setCheckState(On ? Qt::Checked : Qt::Unchecked);
    // Setting the check state alone changes nothing. SetupCLBClick reads the rows and applies
    // them.
    W->SetupCLBClick();
  }
};

// A 2 x 2 DXT1 texture: red, green on the first row; the two mixed colours
// of the block on the second.
TTex Quad2x2() {
  TTex T;
  T.Name = "quad";
  T.W = T.H = 2;
  // Only the top-left 2 × 2 texels of the 4 × 4 block are used. The first row takes indices 0 and
  // 1, the second 2 and 3. The remaining entries stay zero.
  const int Index[16] = {0, 1, 0, 0, 2, 3, 0, 0};
  // Red as 565 is larger than green, so the block is in four-colour mode. Index 2 is then 2/3 red
  // + 1/3 green ≈ (170, 85, 0), and index 3 is the reverse, (85, 170, 0).
  T.Levels = {Dxt1Block(Rgb565(255, 0, 0), Rgb565(0, 255, 0), Index)};
  return T;
}

TEST_F(ModelView, TexturedTriangleShowsTheTexelsWhereTheyAreMapped) {
  // No switch has been clicked yet, so the window's starting settings draw the triangle textured.
  Load(OneFrame(CoverTriangle("quad")), {Quad2x2()});
  QImage Img = Draw();
  EXPECT_TRUE(Near(At(Img, -0.5f, -0.5f), Red));            // texel (0, 0)
  EXPECT_TRUE(Near(At(Img, 0.5f, -0.5f), Green));           // texel (1, 0)
  EXPECT_TRUE(Near(At(Img, -0.5f, 0.5f), {170, 85, 0}));    // texel (0, 1)
  EXPECT_TRUE(Near(At(Img, 0.5f, 0.5f), {85, 170, 0}));     // texel (1, 1)
  EXPECT_TRUE(Near(At(Img, 1.15f, 1.15f), Black));          // beyond the hypotenuse
}

TEST_F(ModelView, TextureSwitchAndTheFirstClickOnTheSwitches) {
  Load(OneFrame(CoverTriangle("quad")), {Quad2x2()});
  // Every click applies all five rows: ticking another row first switches
  // texturing off, as the unticked "Texture" row says.
  Switch("Lighting", false);
  // With every row applied from its tick state, the unticked Texture row turns texturing off and
  // the untextured face shows white.
  EXPECT_TRUE(Near(At(Draw(), -0.5f, -0.5f), White));
  Switch("Texture", true);
  EXPECT_TRUE(Near(At(Draw(), -0.5f, -0.5f), Red));
  Switch("Texture", false);
  EXPECT_TRUE(Near(At(Draw(), -0.5f, -0.5f), White));
}

TEST_F(ModelView, WireframeDrawsTheEdgesOnly) {
  Load(OneFrame(Square(0, 0, 0.8f, "")));
  QImage Filled = Draw();
  // This point lies inside the square, away from its edges. It is lit when filled and dark in
  // wireframe.
  EXPECT_TRUE(Near(At(Filled, 0.1f, 0.3f), White));
  Switch("Wireframe", true);
  QImage Lines = Draw();
  EXPECT_TRUE(Near(At(Lines, 0.1f, 0.3f), Black));
  EXPECT_GT(Lit(Lines), 20);
  // The edges light more than 20 pixels but under a quarter of the filled area.
  EXPECT_LT(Lit(Lines), Lit(Filled) / 4);
  Switch("Wireframe", false);
  // Unticking restores exactly the filled pixel count, so no wireframe state is left behind.
  EXPECT_EQ(Lit(Draw()), Lit(Filled));
}

TEST_F(ModelView, BlendAddsColoursAndIgnoresDepth) {
  TGeometry G;
  // The red square is half a unit nearer the camera. The two squares overlap between −0.4 and 0.4
  // on both axes, so (0, 0) lies in both.
  G.Verts = {{-1, -1, 0.5f}, {0.4f, -1, 0.5f}, {0.4f, 0.4f, 0.5f}, {-1, 0.4f, 0.5f},  // red, in front
             {-0.4f, -0.4f, 0}, {1, -0.4f, 0}, {1, 1, 0}, {-0.4f, 1, 0}};              // green, behind
  // Every vertex samples the centre of its solid texture, so each square shows one flat colour.
  G.UVs.assign(8, {0.5f, 0.5f});
  G.Materials = {"red", "green"};
  // Each split pairs a material index with a triangle list of two triangles covering one square.
  G.Splits = {{0, {0, 1, 2, 0, 2, 3}}, {1, {4, 5, 6, 4, 6, 7}}};
  Load(OneFrame(G), {SolidDxt1("red", 255, 0, 0), SolidDxt1("green", 0, 255, 0)});
  Switch("Texture", true);
  // The eye is closer to the red square: at the overlap the depth test keeps red.
  EXPECT_TRUE(Near(At(Draw(), 0, 0), Red));
  Switch("Blend", true);
  QImage Img = Draw();
  // Additive blending without the depth test gives red + green = yellow where they overlap.
  EXPECT_TRUE(Near(At(Img, 0, 0), Yellow));
  // Outside the overlap only green is drawn over the black background, so it stays pure green.
  EXPECT_TRUE(Near(At(Img, 0.8f, 0.8f), Green));
  Switch("Blend", false);
  EXPECT_TRUE(Near(At(Draw(), 0, 0), Red));
}

TEST_F(ModelView, LightingShadesAFaceTurnedAwayFromTheLight) {
  TModel M;
  M.Frames = {{"front"}, {"back"}};
  M.Geometries = {Square(-0.5f, 0, 0.3f, ""), Square(0.5f, 0, 0.3f, "")};
  // The second square's winding is reversed relative to the first.
  M.Geometries[1].Splits[0].Indices = {0, 2, 1, 0, 3, 2};  // clockwise: its normal points away
  M.Atomics = {{0, 0}, {1, 1}};
  Load(M);
  // Both frames are compiled, so both squares appear in one image.
  QImage Unlit = Draw({0, 1});
  EXPECT_TRUE(Near(At(Unlit, -0.5f, 0), White));
  EXPECT_TRUE(Near(At(Unlit, 0.5f, 0), White));
  Switch("Lighting", true);
  QImage Lit = Draw({0, 1});
  EXPECT_GT(qGray(At(Lit, -0.5f, 0).rgb()), 200);
  EXPECT_LT(qGray(At(Lit, 0.5f, 0).rgb()), 120);  // ambient light only
  Switch("Lighting", false);
  EXPECT_TRUE(Near(At(Draw({0, 1}), 0.5f, 0), White));
}

TEST_F(ModelView, AlphaSwitchDropsTheFragmentsBelowTheThreshold) {
  // Stored B, G, R, A: an opaque red texel beside an almost clear green one.
  Bytes Texels = {0, 0, 255, 255, 0, 255, 0, 20, 0, 0, 255, 255, 0, 255, 0, 20};
  Load(OneFrame(CoverTriangle("clear")), {Texture32("clear", 2, 2, Texels)});
  // A blue background makes dropped fragments visible: they show the clear colour, not black.
  W->SetClearColor(clBlue);
  Switch("Texture", true);
  QImage Plain = Draw();
  EXPECT_TRUE(Near(At(Plain, -0.5f, -0.5f), Red));
  EXPECT_TRUE(Near(At(Plain, 0.5f, -0.5f), Green));
  Switch("Alpha", true);
  QImage Tested = Draw();
  EXPECT_TRUE(Near(At(Tested, -0.5f, -0.5f), Red));
  // The green texel's fragments were discarded, so the background shows through where the triangle
  // is still drawn.
  EXPECT_TRUE(Near(At(Tested, 0.5f, -0.5f), Blue));
  EXPECT_TRUE(Near(At(Tested, 1.15f, 1.15f), Blue));
}

TEST_F(ModelView, ChildFrameIsDrawnAtItsParentsPlace) {
  TModel M;
  // The child's offset is relative to its parent, so the door ends up at −0.5 + 1.0 = 0.5.
  M.Frames = {{"chassis", -1, {-0.5f, 0, 0}}, {"door", 0, {1.0f, 0, 0}}};
  M.Geometries = {Square(0, 0, 0.2f, "")};
  // The only atomic sits on the child frame. Drawing frame 0 reaches it only through the parent's
  // children.
  M.Atomics = {{1, 0}};
  Load(M);
  QImage Img = Draw({0});
  EXPECT_TRUE(Near(At(Img, 0.5f, 0), White));   // parent's -0.5 plus the child's 1.0
  EXPECT_TRUE(Near(At(Img, 1.0f, 0), Black));   // not at the child's own place alone
  EXPECT_TRUE(Near(At(Img, -0.5f, 0), Black));
  Model->DrawChildren = false;
  // With children off, frame 0 has no geometry of its own, so nothing is lit.
  EXPECT_EQ(Lit(Draw({0})), 0);
}

TEST_F(ModelView, ChildFramesFollowTheirNames) {
  // A damaged part is left out; a frame named _L0 stays where its parent is.
  TModel M;
  // The door_dam frame would place geometry 0 at −0.6. The wheel_L0 frame, offset (5, 5), would
  // push its geometry out of view if the offset were applied. The bonnet frame puts geometry 0 at
  // (0, 0.6).
  M.Frames = {{"car", -1, {0, 0, 0}}, {"door_dam", 0, {-0.6f, 0, 0}}, {"wheel_L0", 0, {5, 5, 0}},
              {"bonnet", 0, {0, 0.6f, 0}}};
  M.Geometries = {Square(0, 0, 0.15f, ""), Square(0.6f, 0, 0.15f, "")};
  M.Atomics = {{1, 0}, {2, 1}, {3, 0}};
  Load(M);
  QImage Img = Draw({0});
  EXPECT_TRUE(Near(At(Img, -0.6f, 0), Black));
  // Geometry 1 is already built at x 0.6. It shows there only because the wheel_L0 offset was not
  // added.
  EXPECT_TRUE(Near(At(Img, 0.6f, 0), White));
  EXPECT_TRUE(Near(At(Img, 0, 0.6f), White));
}

TEST_F(ModelView, TwoAtomicsOnOneFrameDrawTheLaterGeometry) {
  TModel M;
  M.Frames = {{"root"}};
  M.Geometries = {Square(-0.5f, 0, 0.3f, ""), Square(0.5f, 0, 0.3f, "")};
  // Both atomics name frame 0. Only the second geometry, on the right, appears.
  M.Atomics = {{0, 0}, {0, 1}};
  Load(M);
  QImage Img = Draw();
  EXPECT_TRUE(Near(At(Img, -0.5f, 0), Black));
  EXPECT_TRUE(Near(At(Img, 0.5f, 0), White));
}

TEST_F(ModelView, TexturesFoundByNameInAnyCaseElseUntextured) {
  // Each case gives a material name, the dictionary index passed to Draw, and the colour expected
  // at texel (0, 0). Untextured faces show white.
  struct {
    const char* Material;
    int TxdIndex;
    TRgb Want;
  } Cases[] = {
      {"quad", 0, Red},
      {"QUAD", 0, Red},
      {"missing", 0, White},
      {"", 0, White},
      {"quad", -1, White},  // no dictionary
      {"quad", 5, White},   // a dictionary the model lacks
  };
  for (const auto& C : Cases) {
    // The model and dictionary are rebuilt for each case. The switch state carries over in the
    // shared window, and Switch sets it again.
    Load(OneFrame(CoverTriangle(C.Material)), {Quad2x2()});
    Switch("Texture", true);
    EXPECT_TRUE(Near(At(Draw({0}, C.TxdIndex), -0.5f, -0.5f), C.Want)) << C.Material << " " << C.TxdIndex;
  }
}

TEST_F(ModelView, RecordsOutsideTheirArraysDrawNothing) {
  struct {
    const char* Why;
    TModel M;
  } Cases[] = {
      {"geometry index past the list", [] { TModel M = OneFrame(Square(0, 0, 0.5f, "")); M.Atomics = {{0, 1}}; return M; }()},
      {"frame without an atomic", [] { TModel M = OneFrame(Square(0, 0, 0.5f, "")); M.Atomics = {{3, 0}}; return M; }()},
      {"material index past the list",
       [] { TModel M = OneFrame(Square(0, 0, 0.5f, "")); M.Geometries[0].Splits[0].Material = 4; return M; }()},
  };
  for (const auto& C : Cases) {
    Load(C.M);
    EXPECT_EQ(Lit(Draw()), 0) << C.Why;
    // Frame 7 and frame −1 do not exist. Asking for them must also draw nothing.
    EXPECT_EQ(Lit(Draw({7, -1})), 0) << C.Why << ": frames that do not exist";
  }
}

TEST_F(ModelView, StripsAndAnIncompleteListTriangle) {
  TGeometry G = Square(0, 0, 0.6f, "");
  G.Strips = true;
  // As a strip, 0, 1, 3, 2 makes the triangles (0, 1, 3) and (1, 3, 2). Together they cover the
  // square, so two opposite corners are checked.
  G.Splits = {{0, {0, 1, 3, 2}}};
  Load(OneFrame(G));
  QImage Strip = Draw();
  EXPECT_TRUE(Near(At(Strip, -0.4f, 0.4f), White));
  EXPECT_TRUE(Near(At(Strip, 0.4f, -0.4f), White));
  // Seven list indices: two triangles drawn, the seventh vertex dropped.
  TGeometry L = Square(0, 0, 0.6f, "");
  // Seven indices make 7 / 3 = 2 whole triangles. The leftover index is ignored, so the lit area
  // matches the strip's.
  L.Splits = {{0, {0, 1, 2, 0, 2, 3, 1}}};
  Load(OneFrame(L));
  EXPECT_EQ(Lit(Draw()), Lit(Strip));
}

TEST_F(ModelView, ViewTransformAndClearColour) {
  Load(OneFrame(Square(0.5f, 0, 0.3f, "")));
  EXPECT_TRUE(Near(At(Draw(), 0.5f, 0), White));
  // A half turn about Y mirrors x, so the square at +0.5 appears at −0.5.
  W->AngleY = 180;  // turned half round: the square is on the other side
  QImage Turned = Draw();
  EXPECT_TRUE(Near(At(Turned, -0.5f, 0), White));
  EXPECT_TRUE(Near(At(Turned, 0.5f, 0), Black));
  W->AngleY = 0;
  // The test reads the colour's lowest byte as red. Here 0x99 should come out as red 153.
  W->SetClearColor(static_cast<TColor>(0x00336699));  // byte by byte: red 0x99, green 0x66, blue 0x33
  EXPECT_TRUE(Near(At(Draw(), -0.5f, 0), {0x99, 0x66, 0x33}, 2));
  // A system colour of the colour box is taken as stored: red 15.
  W->ColorBox->setCurrentIndex(W->ColorBox->findText(QStringLiteral("BtnFace")));
  EXPECT_TRUE(Near(At(Draw(), -0.5f, 0), {15, 0, 0}, 2));
  // Lime is a named colour, unlike the system colour above, and gives pure green.
  W->ColorBox->setCurrentIndex(W->ColorBox->findText(QStringLiteral("Lime")));
  EXPECT_TRUE(Near(At(Draw(), -0.5f, 0), Green, 2));
}

// ---- the uploads of the texture dictionary

struct TLevelInfo {
  // All three stay 0 when a level holds no image. Level queries the format only once it has a
  // width.
  GLint Format = 0, Width = 0, Height = 0;
};

// Reuses ModelView's window and context, uploading a dictionary on its own without a model.
class Upload : public ModelView {
 protected:
  std::unique_ptr<TVaskTxd> Txd;

  // The dictionary uploads its textures when it is constructed, so the context is made current
  // first.
  void Make(const std::vector<TTex>& Texs) {
    W->MakeCurrent();
    TMemoryStream S(Dictionary(Texs));
    Txd = std::make_unique<TVaskTxd>(S, 0, S.GetSize());
  }
  // Find gives the texture's GL name. The texture is bound so the level queries, and any later
  // glGet calls in the test, act on it.
  TLevelInfo Level(const std::string& Name, int L) {
    uint32_t Tex = 0;
    EXPECT_TRUE(Txd->Find(Name, Tex)) << Name;
    glBindTexture(GL_TEXTURE_2D, Tex);
    TLevelInfo I;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, L, GL_TEXTURE_WIDTH, &I.Width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, L, GL_TEXTURE_HEIGHT, &I.Height);
    // For a level with no image the width reads 0. The format query is then skipped and Format
    // stays 0.
    if (I.Width > 0) glGetTexLevelParameteriv(GL_TEXTURE_2D, L, GL_TEXTURE_INTERNAL_FORMAT, &I.Format);
    return I;
  }
  // Txd's textures belong to the window's context, so they are freed with it current and before
  // the base class destroys the window.
  void TearDown() override {
    if (W) W->MakeCurrent();
    Txd.reset();
    ModelView::TearDown();
  }
};

TEST_F(Upload, FormatsByDepthCompressionAndAlphaWord) {
  // Makes a copy of T with the header fields that choose the upload format changed.
  auto With = [](TTex T, const char* Name, uint8_t Depth, uint8_t Comp, uint32_t Alpha) {
    T.Name = Name;
    T.Depth = Depth;
    T.Comp = Comp;
    T.AlphaWord = Alpha;
    return T;
  };
  auto Named = [](TTex T, const char* Name) {
    T.Name = Name;
    return T;
  };
  TTex Dxt = SolidDxt1("x", 10, 20, 30);
  TTex Dxt16 = Dxt;
  // Sixteen bytes make one 4 × 4 block of a 16-bytes-per-block format such as DXT3.
  Dxt16.Levels = {Bytes(16, 0)};
  TTex R1555 = With(Dxt, "r1555", 16, 1, 0);
  R1555.Raster = 0x0100;
  TTex Pal4 = Texture8("pal4", 4, 4, 1, 2, 3);
  Pal4.Raster = 0x4000;
  Pal4.Palettes = {Bytes(128, 0)};
  struct {
    TTex T;
    // 0 also means the level-0 width should read 0.
    GLint Want;  // 0: no image
  } Cases[] = {
      {With(Dxt, "rgb1", 16, 1, 0), GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
      {With(Dxt, "rgba1", 16, 1, 1), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
      {R1555, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
      {With(Dxt16, "dxt3", 16, 3, 0), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
      {With(Dxt16, "dxt5", 16, 5, 0), 0},  // the texture pane cannot read it either
      {Texture32("rgba32", 4, 4, Bytes(64, 7)), GL_RGBA8},
      {SaTexture(Named(Dxt, "sa1"), "DXT1", 8), GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
      {SaTexture(Named(Dxt, "sa1a"), "DXT1", 9), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
      {SaTexture(Named(Dxt16, "sa3"), "DXT3", 9), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
      {SaTexture(Texture32("sa32", 4, 4, Bytes(64, 7)), "\x15", 1), GL_RGBA8},
      {With(Dxt, "comp8", 16, 8, 0), 0},
      {With(Dxt, "comp9", 16, 9, 0), 0},
      {With(Texture32("d24", 4, 4, Bytes(48, 7)), "d24", 24, 0, 0), 0},
      // No paletted textures on this driver: the palette is applied on upload.
      {Texture8("pal", 4, 4, 1, 2, 3), GL_RGBA8},
      {Pal4, GL_RGBA8},
  };
  std::vector<TTex> All;
  for (const auto& C : Cases) All.push_back(C.T);
  Make(All);
  // Every case must have been read as its own entry, including those that get no image.
  ASSERT_EQ(Txd->Count, std::size(Cases));
  for (const auto& C : Cases) {
    TLevelInfo I = Level(C.T.Name, 0);
    EXPECT_EQ(I.Format, C.Want) << C.T.Name;
    // Each fixture texture is 4 × 4, so an uploaded level 0 is four texels wide.
    EXPECT_EQ(I.Width, C.Want ? 4 : 0) << C.T.Name;
  }
}

TEST_F(ModelView, SaTexturesDrawTheirPixels) {
  // DXT1 (its left half red, its right half blue), DXT3 (yellow at about
  // half alpha) and 32-bit (a blue texel beside a red one) in an SA dictionary.
  const int Index[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
  TTex Dxt1;
  Dxt1.Name = "sa1";
  Dxt1.Levels = {Dxt1Block(Rgb565(255, 0, 0), Rgb565(0, 0, 255), Index)};
  TTex Dxt3;
  Dxt3.Name = "sa3";
  Dxt3.Depth = 16;
  // DXT3 stores 4-bit alpha. Each 0x88 byte gives two texels alpha 8/15 ≈ 0.53. The empty index
  // table selects colour 0, yellow.
  Dxt3.Levels = {Cat({Bytes(8, 0x88), Dxt1Block(Rgb565(255, 255, 0), 0, {})})};
  TTex Rgba = Texture32("sa32", 2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
  TTex Gone = SolidDxt1("sa5", 0, 255, 0);
  const std::vector<TTex> Texs = {SaTexture(Dxt1, "DXT1", 8), SaTexture(Dxt3, "DXT3", 9),
                                  SaTexture(Rgba, "\x15", 1), SaTexture(Gone, "DXT5", 9)};
  TModel M;
  M.Frames = {{"root"}};
  M.Geometries = {CoverTriangle("sa1"), CoverTriangle("sa3"), CoverTriangle("sa32"), CoverTriangle("sa5")};
  // Frame 0, root, has no atomic. Frames 1 to 4 each carry one triangle, so Draw({N}) shows the
  // texture of geometry N − 1 alone.
  for (uint32_t G = 0; G < 4; ++G) M.Frames.push_back({"f" + std::to_string(G)}), M.Atomics.push_back({G + 1, G});
  W->MakeCurrent();
  Model.reset();
  Source = std::make_unique<TMemoryStream>(modelfix::Model(M));
  Model = std::make_unique<TVaskDff>(Source.get(), 0, Source->GetSize());
  Model->Build();
  TMemoryStream T(Dictionary(Texs, 0, 0x1803FFFF));
  Model->Textures.push_back(std::make_unique<TVaskTxd>(T, 0, T.GetSize()));
  // The DXT5 entry still counts as read, even though it draws untextured.
  ASSERT_EQ(Model->Textures[0]->Count, 4u);
  Switch("Texture", true);
  QImage D1 = Draw({1});
  EXPECT_TRUE(Near(At(D1, -0.5f, -0.5f), Red));
  EXPECT_TRUE(Near(At(D1, 0.5f, -0.5f), Blue));
  EXPECT_TRUE(Near(At(Draw({2}), -0.5f, -0.5f), Yellow));
  QImage D32 = Draw({3});
  EXPECT_TRUE(Near(At(D32, -0.5f, -0.5f), Blue));  // stored B, G, R, A
  EXPECT_TRUE(Near(At(D32, 0.5f, -0.5f), Red));
  EXPECT_TRUE(Near(At(Draw({4}), -0.5f, -0.5f), White));  // the pane cannot read it: untextured
  // DXT3's alpha reaches the fragments: with Blend ticked the yellow is
  // added at half strength to the blue background.
  W->SetClearColor(clBlue);
  Switch("Blend", true);
  // The blend adds yellow × 8/15 to blue: 255 × 8/15 ≈ 136 for red and green, and blue stays 255.
  EXPECT_TRUE(Near(At(Draw({2}), -0.5f, -0.5f), {136, 136, 255}, 20));
}

TEST_F(Upload, MipLevelsHalveDownToTheLastOneStored) {
  TTex T = SolidDxt1("mips", 1, 2, 3, 64, 8);
  // At 8 bytes per 4 × 4 block, 64 × 8 takes 16 × 2 blocks, 32 × 4 takes 8 × 1, and 16 × 2 rounds
  // up to 4 × 1.
  T.Levels = {Bytes(16 * 2 * 8, 0), Bytes(8 * 1 * 8, 0), Bytes(4 * 1 * 8, 0)};
  TTex One = SolidDxt1("one", 1, 2, 3);
  Make({T, One});
  const struct {
    int W, H;
  } Want[] = {{64, 8}, {32, 4}, {16, 2}};
  for (int L = 0; L < 3; ++L) {
    TLevelInfo I = Level("mips", L);
    EXPECT_EQ(I.Width, Want[L].W) << L;
    EXPECT_EQ(I.Height, Want[L].H) << L;
  }
  GLint Min = 0;
  // Rebinds mips so the filter query below reads that texture's parameter.
  Level("mips", 0);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &Min);
  EXPECT_EQ(Min, GL_LINEAR_MIPMAP_NEAREST);
  Level("one", 0);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &Min);
  // A texture with a single level gets plain linear filtering, not a mipmap filter.
  EXPECT_EQ(Min, GL_LINEAR);
}

TEST_F(Upload, ThirtyTwoBitTexelsAreStoredBlueFirst) {
  Make({Texture32("t", 1, 1, {10, 20, 30, 40})});
  Level("t", 0);
  uint8_t Px[4] = {};
  // Bytes stored as 10, 20, 30, 40 read back as RGBA 30, 20, 10, 40. The first stored byte is
  // blue.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Px);
  EXPECT_EQ(Px[0], 30);
  EXPECT_EQ(Px[1], 20);
  EXPECT_EQ(Px[2], 10);
  EXPECT_EQ(Px[3], 40);
}

TEST_F(Upload, PalettedTexturesOfAnySizeGoUpWithTheirColours) {
  // Sides DXT1 cannot hold (no 4 x 4 block): the set-up leaves them paletted.
  TTex Pal8 = Texture8("p8", 2, 2, 10, 20, 30);
  // Pixels 0 and 3 use palette entry 0, and pixels 1 and 2 use entry 1, set just below to (200,
  // 100, 50, 0).
  Pal8.Levels = {{0, 1, 1, 0}};
  Pal8.Palettes[0][4] = 200, Pal8.Palettes[0][5] = 100, Pal8.Palettes[0][6] = 50, Pal8.Palettes[0][7] = 0;
  TTex Pal4 = Texture8("p4", 2, 1, 0, 0, 0);
  Pal4.Raster = 0x4500;
  // 128 bytes hold 32 entries of four bytes. Entry 31 is set to (7, 8, 9, 255) below, and entry 0
  // stays zero.
  Pal4.Palettes = {Bytes(128, 0)};
  Pal4.Palettes[0][4 * 31 + 0] = 7, Pal4.Palettes[0][4 * 31 + 1] = 8, Pal4.Palettes[0][4 * 31 + 2] = 9,
  Pal4.Palettes[0][4 * 31 + 3] = 255;
  Pal4.Levels = {{31, 0}};
  Make({Pal8, Pal4});
  const struct {
    const char* Name;
    int W, H;
    std::vector<uint8_t> Want;
  } Cases[] = {
      {"p8", 2, 2, {10, 20, 30, 255, 200, 100, 50, 0, 200, 100, 50, 0, 10, 20, 30, 255}},
      {"p4", 2, 1, {7, 8, 9, 255, 0, 0, 0, 0}},
  };
  for (const auto& C : Cases) {
    TLevelInfo I = Level(C.Name, 0);
    EXPECT_EQ(I.Format, GL_RGBA8) << C.Name;
    ASSERT_EQ(I.Width, C.W) << C.Name;
    ASSERT_EQ(I.Height, C.H) << C.Name;
    // Filled with 0xEE so that bytes glGetTexImage does not write stand out when compared.
    std::vector<uint8_t> Px(size_t(C.W) * C.H * 4, 0xEE);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Px.data());
    EXPECT_EQ(Px, C.Want) << C.Name;
  }
}

TEST_F(Upload, ReleasingTheDictionaryDeletesItsTextures) {
  Make({SolidDxt1("a", 1, 2, 3), SolidDxt1("b", 1, 2, 3)});
  // A copy is taken because the names are checked after Txd, which owns them, is gone.
  std::vector<uint32_t> Names = Txd->GLNames;
  ASSERT_EQ(Names.size(), 2u);
  for (uint32_t N : Names) EXPECT_TRUE(glIsTexture(N));
  Txd.reset();
  // Resetting Txd must delete each texture it uploaded. With the context still current,
  // glIsTexture then reports false.
  for (uint32_t N : Names) EXPECT_FALSE(glIsTexture(N));
}

TEST_F(Upload, ShortStreamRaisesReadError) {
  W->MakeCurrent();
  Bytes D = Dictionary({SolidDxt1("a", 1, 2, 3)});
  TMemoryStream S(D);
  // A length ten bytes past the stream's end must throw instead of reading short.
  EXPECT_THROW(TVaskTxd(S, 0, S.GetSize() + 10), EReadError);
  // Starting at offset 8 with the full length also runs past the end.
  EXPECT_THROW(TVaskTxd(S, 8, S.GetSize()), EReadError);
}

// ---- the view window itself

TEST_F(ModelView, DepthBarAnglesAndRotation) {
  struct {
    int Bar, Depth;
  } Depths[] = {{0, 0}, {1, 0}, {3, -1}, {60, -30}, {600, -300}};
  for (const auto& D : Depths) {
    W->DepthBar->setValue(D.Bar);
    W->DepthBarChange();
    EXPECT_EQ(W->ViewDepth, D.Depth) << D.Bar;
  }
  W->show();  // the model turns while it can be seen
  // Index 2 makes the timer turn the model about Z.
  W->RotAxis->setCurrentIndex(2);
  W->ZBar->setValue(355);
  EXPECT_EQ(W->AngleZ, 355);
  // Each tick adds one degree, so ten ticks take 355 to 365.
  for (int I = 0; I < 10; ++I) W->DrawTimerTimer();
  EXPECT_EQ(W->AngleZ, 365);  // not wrapped
  W->ZBar->setValue(20);
  EXPECT_EQ(W->AngleZ, 20);
  // AutoRotate starts on (InitGL sets it), so this click turns it off and a tick leaves the angle
  // at 20.
  W->RotCB->click();
  EXPECT_FALSE(W->AutoRotate);
  W->DrawTimerTimer();
  EXPECT_EQ(W->AngleZ, 20);
}

// The timer runs only while a tick has work, and a tick draws only what
// can be seen: with rotation off, one frame per change.
TEST_F(ModelView, RedrawsOnlyWhatCanBeSeenAndOnlyAfterAChange) {
  Load(OneFrame(Square(0, 0, 0.5f, "")));
  // Resetting the counter lets the checks below count frames drawn from this point on.
  W->FramesShown = 0;
  for (int I = 0; I < 3; ++I) W->DrawTimerTimer();
  EXPECT_EQ(W->FramesShown, 0) << "not shown";
  // A hidden window draws nothing, and its tick lets the timer stop.
  EXPECT_FALSE(W->DrawTimer->isActive());
  W->show();
  W->RotCB->click();
  ASSERT_FALSE(W->AutoRotate);
  ASSERT_TRUE(W->DrawTimer->isActive());  // the first frame of the shown window
  W->DrawTimerTimer();
  EXPECT_EQ(W->FramesShown, 1);
  EXPECT_FALSE(W->DrawTimer->isActive());
  for (int I = 0; I < 5; ++I) W->DrawTimerTimer();
  EXPECT_EQ(W->FramesShown, 1) << "nothing changed";

  auto Tick = [this](QListWidget* List, const char* Item) {
    auto* Row = List->findItems(QString::fromLatin1(Item), Qt::MatchExactly)[0];
    Row->setCheckState(Row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  };
  // The frame list starts empty here. This checkable row gives the frame-list change something to
  // tick.
  W->FrameBox->addItem(QStringLiteral("root"));
  W->FrameBox->item(0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  const struct {
    const char* What;
    std::function<void()> Change;
  } Changes[] = {
      {"an angle", [this] { W->YBar->setValue(40); }},
      {"the depth", [this] { W->DepthBar->setValue(30); }},
      {"the background", [this] { W->ColorBox->setCurrentIndex(W->ColorBox->findText(QStringLiteral("Lime"))); }},
      {"a display switch", [&] { Tick(W->SetupCLB, "Wireframe"); }},
      {"a tick in the frame list", [&] { Tick(W->FrameBox, "root"); }},
      {"a resize", [this] { W->resize(W->width() + 40, W->height() - 30); }},
  };
  for (const auto& C : Changes) {
    const int Before = W->FramesShown;
    C.Change();
    EXPECT_TRUE(W->DrawTimer->isActive()) << C.What;
    // Two ticks, but only one frame: the first draws and stops the timer, and the second finds
    // nothing changed.
    W->DrawTimerTimer();
    W->DrawTimerTimer();
    EXPECT_EQ(W->FramesShown, Before + 1) << C.What;
    EXPECT_FALSE(W->DrawTimer->isActive()) << C.What;
  }

  // Rotation on: a frame every tick, the timer no faster than 60 Hz.
  W->RotCB->setChecked(false);
  W->RotCB->click();
  ASSERT_TRUE(W->AutoRotate);
  EXPECT_TRUE(W->DrawTimer->isActive());
  // An interval of at least 16 ms keeps the timer at or below about 60 ticks a second.
  EXPECT_GE(W->DrawTimer->interval(), 16);
  const int Rotating = W->FramesShown;
  for (int I = 0; I < 4; ++I) W->DrawTimerTimer();
  EXPECT_EQ(W->FramesShown, Rotating + 4);
  EXPECT_TRUE(W->DrawTimer->isActive());

  // Minimised: no frame, the timer stops, changes wait; restored, it goes on.
  W->showMinimized();
  W->DrawTimerTimer();
  EXPECT_FALSE(W->DrawTimer->isActive());
  const int Minimised = W->FramesShown, Angle = W->AngleY;
  // A change while minimised must neither restart the timer nor draw. AngleY does not move either.
  W->XBar->setValue(70);
  EXPECT_FALSE(W->DrawTimer->isActive());
  W->DrawTimerTimer();
  EXPECT_EQ(W->FramesShown, Minimised);
  EXPECT_EQ(W->AngleY, Angle);
  W->showNormal();
  // Restoring the window restarts the timer, and the waiting change is drawn in one frame.
  EXPECT_TRUE(W->DrawTimer->isActive());
  W->DrawTimerTimer();
  EXPECT_EQ(W->FramesShown, Minimised + 1);

  // Closed: nothing to draw into until the next InitGL.
  W->close();
  // Closing stops the timer, and a later tick adds no frame.
  EXPECT_FALSE(W->DrawTimer->isActive());
  W->DrawTimerTimer();
  EXPECT_EQ(W->FramesShown, Minimised + 1);
}

TEST_F(ModelView, InitGLResetsTheViewAndCloseDropsTheContext) {
  W->AngleX = 5;
  W->ViewDepth = -7;
  W->AutoRotate = false;
  // InitGL resets the angles, the depth and the rotation, whatever the window held before.
  W->InitGL(W.get(), 32, 16);
  EXPECT_EQ(W->AngleX, 0);
  EXPECT_EQ(W->ViewDepth, -30);
  EXPECT_TRUE(W->AutoRotate);
  EXPECT_EQ(W->SceneWidth, 32);
  EXPECT_EQ(W->GrabFrame().size(), QSize(32, 16));
  W->ResizeViewport(48, 20);  // the viewport moves, the aspect ratio stays
  EXPECT_EQ(W->GrabFrame().size(), QSize(48, 20));
  EXPECT_EQ(W->SceneWidth, 32);
  W->show();
  W->close();
  // GLReady stays set after close, yet MakeCurrent now fails and GrabFrame returns a null image.
  EXPECT_TRUE(W->GLReady);
  EXPECT_FALSE(W->MakeCurrent());
  W->DrawTimerTimer();  // draws nothing and fails nothing
  EXPECT_TRUE(W->GrabFrame().isNull());
}

}  // namespace
