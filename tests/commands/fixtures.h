// Archives built in code and the main window driven through the prompts seam.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QProgressBar>
#include <QTabWidget>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "bytebuilder.h"
#include "delvunit.h"
#include "scriptedprompts.h"
#include "soundrecorder.h"
#include "testutil.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& S, std::ostream* O) { *O << '"' << S.toStdString() << '"'; }

namespace fx {

using Bytes = std::vector<uint8_t>;

using testutil::Put16;
using testutil::Put32;
inline void Append(Bytes& B, const std::string& S) { B.insert(B.end(), S.begin(), S.end()); }

struct TEntry {
  std::string Name;  // up to 24 bytes
  uint32_t Sectors;
};

inline Bytes Record(uint32_t Offset, uint32_t Size, const std::string& Name) {
  Bytes R(32, 0);
  Put32(R, 0, Offset);
  Put32(R, 4, Size);
  std::memcpy(R.data() + 8, Name.data(), std::min<size_t>(Name.size(), 24));
  return R;
}

// A version-2 archive whose entries hold random bytes; returns each entry's
// sectors as stored.
inline std::vector<Bytes> WriteV2(const std::string& Path, const std::vector<TEntry>& List, uint32_t Seed = 1) {
  size_t DirEnd = 8 + 32 * List.size();
  uint32_t Next = static_cast<uint32_t>((DirEnd + 2047) / 2048);
  Bytes B(Next * 2048, 0);
  std::memcpy(B.data(), "VER2", 4);
  Put32(B, 4, static_cast<uint32_t>(List.size()));
  std::vector<Bytes> Data;
  for (size_t i = 0; i < List.size(); ++i) {
    Bytes R = Record(Next, List[i].Sectors, List[i].Name);
    std::copy(R.begin(), R.end(), B.begin() + 8 + 32 * i);
    Data.push_back(testutil::RandomBytes(List[i].Sectors * 2048, Seed + uint32_t(i)));
    Next += List[i].Sectors;
  }
  for (auto& D : Data) B.insert(B.end(), D.begin(), D.end());
  testutil::WriteFile(Path, B);
  return Data;
}

// A version-1 pair: the .img data and the .dir records beside it.
inline std::vector<Bytes> WriteV1(const std::string& ImgPath, const std::vector<TEntry>& List, uint32_t Seed = 1) {
  Bytes Dir, Img;
  uint32_t Next = 0;
  std::vector<Bytes> Data;
  for (size_t i = 0; i < List.size(); ++i) {
    Bytes R = Record(Next, List[i].Sectors, List[i].Name);
    Dir.insert(Dir.end(), R.begin(), R.end());
    Data.push_back(testutil::RandomBytes(List[i].Sectors * 2048, Seed + uint32_t(i)));
    Img.insert(Img.end(), Data.back().begin(), Data.back().end());
    Next += List[i].Sectors;
  }
  testutil::WriteFile(ImgDirPath(ImgPath), Dir);
  testutil::WriteFile(ImgPath, Img);
  return Data;
}

// A 16-bit mono PCM WAV file.
inline Bytes Wave(uint32_t Rate, const Bytes& Samples) {
  Bytes W;
  Append(W, "RIFF");
  Put32(W, 4, 36 + uint32_t(Samples.size()));
  Append(W, "WAVEfmt ");
  Put32(W, 16, 16);
  Put16(W, 20, 1);
  Put16(W, 22, 1);
  Put32(W, 24, Rate);
  Put32(W, 28, Rate * 2);
  Put16(W, 32, 2);
  Put16(W, 34, 16);
  Append(W, "data");
  Put32(W, 40, uint32_t(Samples.size()));
  W.insert(W.end(), Samples.begin(), Samples.end());
  return W;
}

struct TSound {
  uint32_t Rate;
  Bytes Samples;
};

// A sound bank: samples back to back in .raw, 20-byte records in .sdt.
inline void WriteBank(const std::string& RawPath, const std::vector<TSound>& Sounds) {
  Bytes Raw, Sdt;
  for (const auto& S : Sounds) {
    Bytes R(20, 0);
    Put32(R, 0, uint32_t(Raw.size()));
    Put32(R, 4, uint32_t(S.Samples.size()));
    Put32(R, 8, S.Rate);
    Put32(R, 12, 0);
    Put32(R, 16, 0xFFFFFFFFu);
    Sdt.insert(Sdt.end(), R.begin(), R.end());
    Raw.insert(Raw.end(), S.Samples.begin(), S.Samples.end());
  }
  testutil::WriteFile(RawPath, Raw);
  testutil::WriteFile(RawPath.substr(0, RawPath.size() - 4) + ".sdt", Sdt);
}

// One COL chunk: tag, body length, then a 20-byte name, an ID and the rest.
inline Bytes Chunk(const std::string& Name, uint32_t BodySize, uint32_t Seed = 7, const char* Tag = "COLL") {
  Bytes C;
  Append(C, Tag);
  Put32(C, 4, BodySize);
  Bytes Body = testutil::RandomBytes(BodySize, Seed);
  for (size_t i = 0; i < 20 && i < Body.size(); ++i) Body[i] = i < Name.size() ? uint8_t(Name[i]) : 0;
  C.insert(C.end(), Body.begin(), Body.end());
  return C;
}

inline Bytes Chunks(const std::vector<std::string>& Names, uint32_t BodySize = 40) {
  Bytes B;
  uint32_t Seed = 100;
  for (const auto& N : Names) {
    Bytes C = Chunk(N, BodySize, Seed++);
    B.insert(B.end(), C.begin(), C.end());
  }
  return B;
}

inline QString Q(const std::string& S) { return QString::fromStdString(S); }

// Names in a folder.
inline std::set<std::string> Listing(const std::string& Dir) {
  std::set<std::string> S;
  for (auto& E : std::filesystem::directory_iterator(Dir)) S.insert(E.path().filename().string());
  return S;
}

inline std::string Str(const Bytes& B) { return std::string(B.begin(), B.end()); }

// One run of the program: its folder, its prompts and its main window.
class Window : public ::testing::Test {
 protected:
  testutil::TempDir Dir;
  TScriptedPrompts Prompts;
  testutil::TSoundRecorder Sound;
  std::unique_ptr<TAppForm> F;

  // The progress bar during the last Run: it is empty and hidden afterwards.
  struct TProgressSeen {
    int Peak = -1, Max = -1;
    bool Shown = false;
  } Progress;

  void SetUp() override {
    QGuiApplication::clipboard()->setText(QString());
    TAppForm::SetAppDir(Q(Dir.Path()));
    F = std::make_unique<TAppForm>();
    F->show();
    QObject::connect(F->ProgressBar, &QProgressBar::valueChanged, F.get(), [this](int V) {
      if (V < Progress.Peak) return;
      Progress.Peak = V;
      Progress.Max = F->ProgressBar->maximum();
      Progress.Shown = Progress.Shown || F->ProgressBar->isVisible();
    });
    QApplication::processEvents();
  }
  void TearDown() override {
    F.reset();
    TAppForm::SetAppDir(QString());
  }
  void Open(const std::string& Path) {
    Prompts.AnswerFile(Q(Path));
    F->actOpen->trigger();
    QApplication::processEvents();
  }
  std::string Sub(const std::string& Name) {
    std::string P = Dir.File(Name);
    std::filesystem::create_directories(P);
    return P;
  }
  TFileListView* View() const { return F->ActiveListView(); }
  void Select(std::initializer_list<int> Rows) {
    View()->ClearSelection();
    for (int R : Rows) View()->SelectRow(R);
  }
  int Messages() const { return static_cast<int>(Prompts.Messages().size()); }
  TListItem Row(int R) {
    TListItem Item;
    View()->FillRow(R, Item);
    return Item;
  }
  // The rows of the item box, as listed.
  QStringList Rows() const {
    QStringList L;
    for (int I = 0; I < F->ItemBox->count(); ++I) L << F->ItemBox->item(I)->text();
    return L;
  }
  QStringList Captions() {
    QStringList L;
    for (int R = 0; R < View()->RowCount(); ++R) L << Row(R).Caption;
    return L;
  }
  // Runs an action as the user does: update, then trigger when enabled.
  void Run(QAction* A) {
    F->updateActions();
    Progress = TProgressSeen();
    A->trigger();
    QApplication::processEvents();
  }
  // The bar went to Value of Max while the command ran and is idle now.
  void ExpectProgress(int Value, int Max) {
    EXPECT_EQ(Progress.Peak, Value);
    EXPECT_EQ(Progress.Max, Max);
    EXPECT_TRUE(Progress.Shown || Value == 0);
    EXPECT_FALSE(F->ProgressBar->isVisible());
    EXPECT_EQ(F->ProgressBar->value(), F->ProgressBar->minimum());
  }
  // The record of the last prompt of a kind.
  const TScriptedPrompts::TRecord* LastPrompt(TScriptedPrompts::TKind Kind) const {
    for (auto It = Prompts.Log.rbegin(); It != Prompts.Log.rend(); ++It)
      if (It->Kind == Kind) return &*It;
    return nullptr;
  }
};

}  // namespace fx
