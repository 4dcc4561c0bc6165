// The model preview of a 50,000-triangle model with a 1024 x 1024 dictionary:
// the set-up of an archive entry and of a model file until the first frame
// is shown, and the cost of one redraw. Each figure beside a reference from
// the same run: reading and parsing the same bytes without GL, and a redraw
// of an empty view.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DrawForm.h"
#include "catchpoint.h"
#include "dffDraw.h"
#include "delvforms.h"
#include "delvunit.h"
#include "modelfixture.h"
#include "previewfixture.h"
#include "scriptedprompts.h"
#include "testutil.h"

using namespace modelfix;

namespace {

constexpr int kColumns = 250, kRows = 100;  // 250 x 100 quads: 50,000 triangles
constexpr int kTexture = 1024;
constexpr int kFrames = 60;

double Ms(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e6; }

TModel Grid() {
  TGeometry G;
  for (int Y = 0; Y <= kRows; ++Y)
    for (int X = 0; X <= kColumns; ++X) {
      G.Verts.push_back({X * 0.08f - 10, Y * 0.08f - 4, float((X * 7 + Y * 3) % 11) * 0.01f});
      G.UVs.push_back({float(X) / kColumns, float(Y) / kRows});
    }
  TSplit S;
  for (int Y = 0; Y < kRows; ++Y)
    for (int X = 0; X < kColumns; ++X) {
      const uint32_t A = uint32_t(Y * (kColumns + 1) + X), B = A + 1, C = A + kColumns + 1, D = C + 1;
      for (uint32_t I : {A, B, D, A, D, C}) S.Indices.push_back(I);
    }
  G.Materials = {"skin"};
  G.Splits = {S};
  TModel M = OneFrame(G, "grid");
  return M;
}

// An 8-bit 1024 x 1024 texture: the set-up turns it into DXT1 first.
Bytes BigDictionary() {
  TTex T = Texture8("skin", kTexture, kTexture, 0, 0, 0);
  Bytes Pal(1024);
  for (int I = 0; I < 256; ++I) {
    Pal[size_t(I) * 4] = uint8_t(I);
    Pal[size_t(I) * 4 + 1] = uint8_t(255 - I);
    Pal[size_t(I) * 4 + 2] = uint8_t(I * 3);
    Pal[size_t(I) * 4 + 3] = 255;
  }
  T.Palettes = {Pal};
  Bytes D(size_t(kTexture) * kTexture);
  for (int Y = 0; Y < kTexture; ++Y)
    for (int X = 0; X < kTexture; ++X) D[size_t(Y) * kTexture + X] = uint8_t((X / 16 + Y / 16) * 9);
  T.Levels = {D};
  return Dictionary({T});
}

// The frame shown: drawn, read back and handed to the canvas.
void ShowFrame() {
  GLWindow->DrawScene(GLWindow->SceneWidth, GLWindow->SceneHeight);
  GLWindow->SwapBuffers();
}

double RedrawMs() {
  ShowFrame();  // warm
  QElapsedTimer T;
  T.start();
  for (int I = 0; I < kFrames; ++I) {
    ++GLWindow->AngleY;
    ShowFrame();
  }
  return Ms(T) / kFrames;
}

}  // namespace

int main(int argc, char** argv) {
  // GL needs an X server: without a display the benchmark runs itself under Xvfb.
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::vector<char*> Args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1280x1024x24")};
    for (int I = 0; I < argc; ++I) Args.push_back(argv[I]);
    Args.push_back(nullptr);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::execvp("xvfb-run", Args.data());
    std::perror("xvfb-run");
    return 1;
  }
  TApplication App(argc, argv);
  testutil::TempDir Dir;
  TAppForm::SetAppDir(QString::fromStdString(Dir.Path()));
  TScriptedPrompts Prompts;
  CreateForms();
  AppForm->ParamStrings.clear();
  AppForm->show();
  QApplication::processEvents();
  GLWindow->DrawTimer->stop();  // frames only when the benchmark asks

  const Bytes ModelBytes = Model(Grid()), TxdBytes = BigDictionary();
  const std::string Img = Dir.File("big.img"), File = Dir.File("big.dff");
  previewfix::WriteV1With(Img, {{"big.dff", ModelBytes}, {"big.txd", TxdBytes}});
  testutil::WriteFile(File, ModelBytes);
  testutil::WriteFile(Dir.File("big.txd"), TxdBytes);
  std::printf("model: %d triangles, %zu bytes; dictionary: %d x %d, 8-bit, %zu bytes\n", kColumns * kRows * 2,
              ModelBytes.size(), kTexture, kTexture, TxdBytes.size());

  // Reference: the same bytes read from the archive and parsed, no GL, no conversion.
  AppForm->OpenInNewTab(QString::fromStdString(Img));
  TIMGArchive& A = *AppForm->ImgDocs[AppForm->ActiveSlot()];
  QElapsedTimer T;
  T.start();
  {
    TMemoryStream M, X;
    A.ExtractToStream(0, M);
    A.ExtractToStream(1, X);
    TDffLoader L;
    L.LoadFromStream(M, 0, M.GetSize());
  }
  const double ParseMs = Ms(T);

  T.restart();
  AppForm->ActiveListView()->SelectRow(0);
  ShowFrame();
  const double EntryMs = Ms(T);
  if (!AppForm->Model || !AppForm->ModelTextured) {
    std::printf("the entry set-up failed: %s\n", AppForm->StatusText().toLocal8Bit().constData());
    return 1;
  }
  const double EntryRedraw = RedrawMs();
  // Reference: the same view with nothing in its list.
  GLWindow->FrameBox->item(0)->setCheckState(Qt::Unchecked);
  const double EmptyRedraw = RedrawMs();

  GLWindow->hide();
  T.restart();
  AppForm->OpenInNewTab(QString::fromStdString(File));
  ShowFrame();
  const double FileMs = Ms(T);
  const double FileRedraw = RedrawMs();

  std::printf("%-52s %9.1f ms   reference: read and parse without GL %7.1f ms\n",
              "archive entry set-up to the first frame", EntryMs, ParseMs);
  std::printf("%-52s %9.1f ms   reference: read and parse without GL %7.1f ms\n",
              "model file set-up to the first frame", FileMs, ParseMs);
  std::printf("%-52s %9.2f ms   reference: redraw of an empty view   %7.2f ms\n",
              "redraw, view window (689 x 575)", EntryRedraw, EmptyRedraw);
  std::printf("%-52s %9.2f ms\n", "redraw, model tab", FileRedraw);
  std::printf("(the timer asks for a frame every 16 ms, and only while the view is visible)\n");
  if (!Prompts.Messages().isEmpty()) std::printf("message: %s\n", Prompts.Messages().first().toLocal8Bit().constData());
  FreeForms();
  return 0;
}
