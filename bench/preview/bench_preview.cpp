// The model preview of a 50,000-triangle model with a 1024 x 1024 dictionary:
// the set-up of an archive entry and of a model file until the first frame
// is shown, the set-up's parse, texture conversion and upload, the cost of
// one redraw, and the CPU time the program uses over 5 s with a model shown
// in the view window (rotation off, rotation on, minimised) and on a model
// tab (rotation off, behind another tab, minimised). Each figure beside a
// reference from the same run.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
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
#include "delvpreview.h"
#include "delvunit.h"
#include "modelfixture.h"
#include "previewfixture.h"
#include "scriptedprompts.h"
#include "testutil.h"

#include <GL/gl.h>

using namespace modelfix;

namespace {

constexpr int kColumns = 250, kRows = 100;  // 250 x 100 quads: 50,000 triangles
constexpr int kTexture = 1024;
constexpr int kFrames = 60;
constexpr int kIdleMs = 5000;

double Ms(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e6; }

// CPU seconds of the whole program so far, the driver's threads included.
double CpuSeconds() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

struct TIdle {
  double CorePercent;  // CPU time over wall time
  int Frames;          // frames shown meanwhile
};

void RunEvents(int Milliseconds) {
  QEventLoop Loop;
  QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// The event loop left to itself for kIdleMs, as a user watching the view,
// after half a second in which what was just shown is painted.
TIdle RunIdle() {
  RunEvents(500);
  const int Shown = GLWindow->FramesShown;
  QElapsedTimer Wall;
  const double Cpu = CpuSeconds();
  Wall.start();
  RunEvents(kIdleMs);
  return {100.0 * (CpuSeconds() - Cpu) / (Wall.nsecsElapsed() / 1e9), GLWindow->FramesShown - Shown};
}

double Ratio(double A, double B) { return B > 0 ? A / B : 0; }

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
  // Reference for the CPU figures: the program with no model shown.
  const TIdle Idle = RunIdle();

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

  // The set-up's three steps on the same bytes, each beside a reference:
  // copying the model out of the archive; decoding the dictionary as the
  // texture pane does; uploading the decoded picture as plain RGBA.
  TMemoryStream ModelCopy;
  T.restart();
  A.ExtractToStream(0, ModelCopy);
  const double CopyMs = Ms(T);
  T.restart();
  {
    TVaskDff D(&ModelCopy, 0, ModelCopy.GetSize());
    D.Build();
  }
  const double BuildMs = Ms(T);
  auto TxdCopy = std::make_unique<TMemoryStream>();
  A.ExtractToStream(1, *TxdCopy);
  std::vector<uint8_t> Rgba;
  T.restart();
  {
    TTXDArchive Plain(std::make_unique<TMemoryStream>(TxdCopy->Bytes()), false, 0);
    for (int I = 0; I < Plain.GetCount(); ++I) Plain.DecodeTexture(I, Rgba);
  }
  const double DecodeMs = Ms(T);
  T.restart();
  const std::unique_ptr<TMemoryStream> Converted = PreviewDictionary(std::move(TxdCopy));
  const double ConvertMs = Ms(T);
  GLWindow->MakeCurrent();
  glFinish();
  T.restart();
  auto Uploaded = std::make_unique<TVaskTxd>(*Converted, 0, Converted->GetSize());
  glFinish();
  const double UploadMs = Ms(T);
  Uploaded.reset();
  GLuint Plain = 0;
  glGenTextures(1, &Plain);
  glFinish();
  T.restart();
  glBindTexture(GL_TEXTURE_2D, Plain);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexture, kTexture, 0, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
  glFinish();
  const double RgbaUploadMs = Ms(T);
  glDeleteTextures(1, &Plain);
  glBindTexture(GL_TEXTURE_2D, 0);

  T.restart();
  AppForm->ActiveListView()->SelectRow(0);
  ShowFrame();
  const double EntryMs = Ms(T);
  if (!AppForm->Model || !AppForm->ModelTextured) {
    std::printf("the entry set-up failed: %s\n", AppForm->StatusText().toLocal8Bit().constData());
    return 1;
  }
  const double EntryRedraw = RedrawMs();

  // The view window with the model, left to itself: rotation off, on, and
  // minimised with rotation on.
  if (GLWindow->RotCB->isChecked()) GLWindow->RotCB->click();
  GLWindow->AutoRotate = false;  // a new context turns rotation on whatever the box shows
  const TIdle Still = RunIdle();
  GLWindow->RotCB->click();
  const TIdle Turning = RunIdle();
  const double TurningRef = 100.0 * Turning.Frames * EntryRedraw / kIdleMs;
  GLWindow->showMinimized();
  AppForm->showMinimized();
  const TIdle Minimised = RunIdle();
  GLWindow->showNormal();
  AppForm->showNormal();
  QApplication::processEvents();

  // Reference: the same view with nothing in its list.
  GLWindow->FrameBox->item(0)->setCheckState(Qt::Unchecked);
  const double EmptyRedraw = RedrawMs();

  GLWindow->hide();
  T.restart();
  AppForm->OpenInNewTab(QString::fromStdString(File));
  ShowFrame();
  const double FileMs = Ms(T);
  const double FileRedraw = RedrawMs();

  // The model tab left to itself: rotation off, then turning behind the
  // archive's tab and with the main window minimised.
  if (GLWindow->RotCB->isChecked()) GLWindow->RotCB->click();
  GLWindow->AutoRotate = false;
  const TIdle TabStill = RunIdle();
  GLWindow->RotCB->click();
  TTabSheet* ModelTab = AppForm->ActiveSheet();
  AppForm->PageCtrl->setCurrentIndex(0);
  const TIdle TabHidden = RunIdle();
  AppForm->PageCtrl->setCurrentWidget(ModelTab);
  AppForm->showMinimized();
  GLWindow->showMinimized();
  const TIdle TabMinimised = RunIdle();
  AppForm->showNormal();
  GLWindow->showNormal();
  QApplication::processEvents();

  GLWindow->FrameBox->item(0)->setCheckState(Qt::Unchecked);
  const double EmptyTabRedraw = RedrawMs();

  std::printf("%-52s %9.1f ms   reference: read and parse without GL %7.1f ms   ratio %6.2f\n",
              "archive entry set-up to the first frame", EntryMs, ParseMs, Ratio(EntryMs, ParseMs));
  std::printf("%-52s %9.1f ms   reference: read and parse without GL %7.1f ms   ratio %6.2f\n",
              "model file set-up to the first frame", FileMs, ParseMs, Ratio(FileMs, ParseMs));
  std::printf("%-52s %9.2f ms   reference: redraw of an empty view   %7.2f ms   ratio %6.2f\n",
              "redraw, view window (689 x 575)", EntryRedraw, EmptyRedraw, Ratio(EntryRedraw, EmptyRedraw));
  std::printf("%-52s %9.2f ms   reference: redraw of an empty view   %7.2f ms   ratio %6.2f\n", "redraw, model tab",
              FileRedraw, EmptyTabRedraw, Ratio(FileRedraw, EmptyTabRedraw));
  std::printf("\nset-up of the archive entry, step by step:\n");
  std::printf("%-52s %9.1f ms   reference: copy out of the archive   %7.1f ms   ratio %6.2f\n", "parse the model",
              BuildMs, CopyMs, Ratio(BuildMs, CopyMs));
  std::printf("%-52s %9.1f ms   reference: decode as the pane does   %7.1f ms   ratio %6.2f\n",
              "convert the 8-bit texture to DXT1", ConvertMs, DecodeMs, Ratio(ConvertMs, DecodeMs));
  std::printf("%-52s %9.1f ms   reference: upload as plain RGBA      %7.1f ms   ratio %6.2f\n",
              "upload the dictionary", UploadMs, RgbaUploadMs, Ratio(UploadMs, RgbaUploadMs));
  std::printf("\nCPU time over %d s, %% of one core (the view window showing the model):\n", kIdleMs / 1000);
  std::printf("%-52s %8.2f %%    reference: no model shown           %6.2f %%   ratio %6.1f   (%d frames; target: under 2 %%)%s\n",
              "rotation off", Still.CorePercent, Idle.CorePercent, Ratio(Still.CorePercent, Idle.CorePercent),
              Still.Frames, Still.CorePercent < 2 ? "" : "  MISSED");
  std::printf("%-52s %8.2f %%    reference: its %4d frames drawn   %6.2f %%   ratio %6.1f\n", "rotation on",
              Turning.CorePercent, Turning.Frames, TurningRef, Ratio(Turning.CorePercent, TurningRef));
  std::printf("%-52s %8.2f %%    reference: no model shown           %6.2f %%   ratio %6.1f   (%d frames)\n",
              "minimised, rotation on", Minimised.CorePercent, Idle.CorePercent,
              Ratio(Minimised.CorePercent, Idle.CorePercent), Minimised.Frames);
  std::printf("\nCPU time over %d s, %% of one core (the model file's tab showing the model):\n", kIdleMs / 1000);
  std::printf("%-52s %8.2f %%    reference: no model shown           %6.2f %%   ratio %6.1f   (%d frames; target: under 2 %%)%s\n",
              "rotation off", TabStill.CorePercent, Idle.CorePercent, Ratio(TabStill.CorePercent, Idle.CorePercent),
              TabStill.Frames, TabStill.CorePercent < 2 ? "" : "  MISSED");
  std::printf("%-52s %8.2f %%    reference: no model shown           %6.2f %%   ratio %6.1f   (%d frames)\n",
              "rotation on, behind the archive's tab", TabHidden.CorePercent, Idle.CorePercent,
              Ratio(TabHidden.CorePercent, Idle.CorePercent), TabHidden.Frames);
  std::printf("%-52s %8.2f %%    reference: no model shown           %6.2f %%   ratio %6.1f   (%d frames)\n",
              "rotation on, minimised", TabMinimised.CorePercent, Idle.CorePercent,
              Ratio(TabMinimised.CorePercent, Idle.CorePercent), TabMinimised.Frames);
  std::printf("(the timer runs at most every 16 ms, and only while the view can be seen and the model\n"
              " turns or something changed)\n");
  if (!Prompts.Messages().isEmpty()) std::printf("message: %s\n", Prompts.Messages().first().toLocal8Bit().constData());
  FreeForms();
  return 0;
}
