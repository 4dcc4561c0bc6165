// The main window with its view window, and archives holding given entries.
#pragma once

#include <QListWidget>
#include <algorithm>
#include <cmath>
#include <QTreeWidget>

#include "../commands/fixtures.h"
#include "DrawForm.h"
#include "dffDraw.h"
#include "modelfixture.h"

namespace previewfix {

using fx::Bytes;

struct TNamed {
  std::string Name;
  Bytes Data;  // padded to whole sectors in the archive
};

inline uint32_t Sectors(size_t N) { return uint32_t((N + 2047) / 2048); }

// A version-1 pair holding the entries in order.
inline void WriteV1With(const std::string& ImgPath, const std::vector<TNamed>& List) {
  Bytes Dir, Img;
  for (const TNamed& E : List) {
    Bytes R = fx::Record(uint32_t(Img.size() / 2048), Sectors(E.Data.size()), E.Name);
    Dir.insert(Dir.end(), R.begin(), R.end());
    Img.insert(Img.end(), E.Data.begin(), E.Data.end());
    Img.resize(size_t(Sectors(Img.size())) * 2048, 0);
  }
  testutil::WriteFile(ImgDirPath(ImgPath), Dir);
  testutil::WriteFile(ImgPath, Img);
}

// A version-2 archive holding the entries in order.
inline void WriteV2With(const std::string& Path, const std::vector<TNamed>& List) {
  const uint32_t First = Sectors(8 + 32 * List.size());
  Bytes B(size_t(First) * 2048, 0);
  std::memcpy(B.data(), "VER2", 4);
  fx::Put32(B, 4, uint32_t(List.size()));
  uint32_t Next = First;
  for (size_t I = 0; I < List.size(); ++I) {
    Bytes R = fx::Record(Next, Sectors(List[I].Data.size()), List[I].Name);
    std::copy(R.begin(), R.end(), B.begin() + 8 + 32 * I);
    Bytes D = List[I].Data;
    D.resize(size_t(Sectors(D.size())) * 2048, 0);
    B.insert(B.end(), D.begin(), D.end());
    Next += Sectors(D.size());
  }
  testutil::WriteFile(Path, B);
}

class PreviewWindow : public fx::Window {
 protected:
  void SetUp() override {
    fx::Window::SetUp();
    GLWindow = new TGLWindow;
    GLWindow->OnBuildModelList = [this] { F->BuildModelList(); };
  }
  void TearDown() override {
    if (GLWindow) GLWindow->MakeCurrent();
    F->Model.reset();
    delete GLWindow;
    GLWindow = nullptr;
    fx::Window::TearDown();
  }

  QStringList FrameRows() const {
    QStringList L;
    for (int R = 0; R < GLWindow->FrameBox->count(); ++R) L << GLWindow->FrameBox->item(R)->text();
    return L;
  }
  std::vector<int> TickedFrames() const {
    std::vector<int> L;
    for (int R = 0; R < GLWindow->FrameBox->count(); ++R)
      if (GLWindow->FrameBox->item(R)->checkState() == Qt::Checked)
        L.push_back(GLWindow->FrameBox->item(R)->data(Qt::UserRole).toInt());
    return L;
  }
  // The info panel's rows as "Item=Value".
  QStringList InfoRows() const {
    QStringList L;
    for (int R = 0; R < F->ItemView->topLevelItemCount(); ++R)
      L << F->ItemView->topLevelItem(R)->text(0) + QLatin1Char('=') + F->ItemView->topLevelItem(R)->text(1);
    return L;
  }
  // A frame of the view drawn from close by, so a unit model fills it.
  QImage Frame(int Depth = -3) {
    GLWindow->ViewDepth = Depth;
    GLWindow->AngleX = GLWindow->AngleY = GLWindow->AngleZ = 0;
    GLWindow->DrawScene(GLWindow->SceneWidth, GLWindow->SceneHeight);
    return GLWindow->GrabFrame();
  }
  // The pixel showing the model point (X, Y, 0) in a frame drawn from Depth.
  QColor At(const QImage& Img, float X, float Y, int Depth = -3) const {
    const double Half = -Depth * std::tan(22.5 * M_PI / 180);
    const double Aspect = double(GLWindow->SceneWidth) / GLWindow->SceneHeight;
    const int Px = int((X / (Half * Aspect) + 1) / 2 * Img.width());
    const int Py = Img.height() - int((Y / Half + 1) / 2 * Img.height()) - 1;
    return Img.pixelColor(std::clamp(Px, 0, Img.width() - 1), std::clamp(Py, 0, Img.height() - 1));
  }
  static bool IsColour(const QColor& C, int R, int G, int B, int Tol = 14) {
    return std::abs(C.red() - R) <= Tol && std::abs(C.green() - G) <= Tol && std::abs(C.blue() - B) <= Tol;
  }
};

}  // namespace previewfix
