// The main window with a text-table, animation or dictionary tab, driven
// through the prompts seam, and the files those tabs open, built in code.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTest>
#include <QTreeWidget>

#include "bytebuilder.h"
#include "fixtures.h"
#include "gxt.h"
#include "ifptypes.h"

namespace edit {

using fx::Bytes;
using testutil::TBuilder;

// 16-bit units of a text, one per character; Extra units appended as given.
inline TGXTUnits Units(const std::string& Text, std::initializer_list<uint16_t> Extra = {}) {
  TGXTUnits U;
  for (char C : Text) U.push_back(static_cast<uint8_t>(C));
  U.insert(U.end(), Extra);
  return U;
}

struct TRaw {
  std::string Key;
  TGXTUnits Text;
};

inline void PutUnits(TBuilder& B, const TGXTUnits& U) {
  for (uint16_t V : U) B.U16(V);
  B.U16(0);
}

inline uint32_t Bytes16(const std::vector<TRaw>& E) {
  uint32_t N = 0;
  for (const auto& R : E) N += 2 * static_cast<uint32_t>(R.Text.size()) + 2;
  return N;
}

// The key records and texts of one table in the 16-bit layouts.
inline TBuilder Keys16(const std::vector<TRaw>& E) {
  TBuilder B;
  B.Str("TKEY").U32(12 * static_cast<uint32_t>(E.size()));
  uint32_t Off = 0;
  for (const auto& R : E) {
    B.U32(Off).Field(R.Key, 8);
    Off += 2 * static_cast<uint32_t>(R.Text.size()) + 2;
  }
  B.Str("TDAT").U32(Bytes16(E));
  for (const auto& R : E) PutUnits(B, R.Text);
  return B;
}

// A layout-1 file as the program writes it.
inline Bytes Layout1(const std::vector<TRaw>& E) {
  TBuilder B = Keys16(E);
  if (E.empty()) B.Zeros(2);
  return B.B;
}

// A layout-2 file as the program writes it.
inline Bytes Layout2(const std::vector<std::pair<std::string, std::vector<TRaw>>>& Tables) {
  std::vector<TBuilder> Blocks;
  for (size_t T = 0; T < Tables.size(); ++T) {
    TBuilder Blk;
    if (T > 0) Blk.Field(Tables[T].first, 8);
    Blk.Add(Keys16(Tables[T].second));
    Blocks.push_back(Blk);
  }
  TBuilder B;
  B.Str("TABL").U32(12 * static_cast<uint32_t>(Tables.size()));
  uint32_t Pos = 8 + 12 * static_cast<uint32_t>(Tables.size());
  for (size_t T = 0; T < Tables.size(); ++T) {
    B.Field(Tables[T].first, 8).U32(Pos);
    Pos += static_cast<uint32_t>(Blocks[T].Size());
  }
  for (const auto& Blk : Blocks) B.Add(Blk);
  return B.B;
}

// A layout-3 file as the program writes it: keys are 8 hexadecimal digits.
inline Bytes Layout3(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& Tables) {
  TGXT3 G;
  for (size_t T = 0; T < Tables.size(); ++T) {
    G.AddTable(Tables[T].first);
    for (const auto& [Key, Text] : Tables[T].second) G.AddEntry(static_cast<int>(T), Key, 0, Text);
  }
  TMemoryStream M;
  G.SaveToStream(M);
  return M.Bytes();
}

inline QString L1(const std::string& S) { return QString::fromLatin1(S.data(), static_cast<qsizetype>(S.size())); }

class TEditWindow : public fx::Window {
 protected:
  std::string Write(const std::string& Name, const Bytes& B) {
    std::string P = Dir.File(Name);
    testutil::WriteFile(P, B);
    return P;
  }
  QPlainTextEdit* Memo() const { return F->GxtMemos[F->ActiveSlot()].data(); }
  // A mouse click on a row of the item box.
  void Click(int Row) {
    QListWidgetItem* It = F->ItemBox->item(Row);
    ASSERT_NE(It, nullptr);
    F->ItemBox->scrollToItem(It);
    QTest::mouseClick(F->ItemBox->viewport(), Qt::LeftButton, {}, F->ItemBox->visualItemRect(It).center());
    F->updateActions();
  }
  // Replaces the memo's text as typing would (the memo knows it was edited).
  void Type(const QString& Text) {
    Memo()->selectAll();
    Memo()->insertPlainText(Text);
  }
  // Edits line Line of the memo in place.
  void TypeLine(int Line, const QString& Text) {
    QStringList L = Shown().split(QLatin1Char('\n'));
    L[Line] = Text;
    Type(L.join(QLatin1Char('\n')));
  }
  // The memo's lines as they are (the plain-text view turns byte A0 into a blank).
  QString Shown() const {
    QStringList L;
    for (QTextBlock B = Memo()->document()->begin(); B.isValid(); B = B.next()) L << B.text();
    return L.join(QLatin1Char('\n'));
  }
  void Trigger(QAction* A) {
    F->updateActions();
    ASSERT_TRUE(A->isEnabled()) << A->objectName().toStdString();
    A->trigger();
    QApplication::processEvents();
  }
  void SaveAs(const std::string& Path) {
    Prompts.AnswerFile(fx::Q(Path));
    Trigger(F->actSave);
  }
  int TabOf(const std::string& Name) const {
    for (int I = 0; I < F->PageCtrl->count(); ++I)
      if (F->PageCtrl->tabText(I) == fx::Q(Name)) return I;
    return -1;
  }
  std::string Errors() const { return Prompts.Messages().join(" | ").toStdString(); }
};

}  // namespace edit
