// The glyph editor's form driven as a user would: open, select, copy,
// paste, save. Runs under a real X server (the clipboard is X's).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <random>

#include "bytebuilder.h"
#include "exceptions.h"
#include "gwabout.h"
#include "gwunit.h"
#include "scriptedprompts.h"
#include "testutil.h"

using testutil::TempDir;

namespace {

// Builds a reproducible opaque RGB32 picture: the same seed always gives the same pixels, and each
// pixel takes the low 24 bits of one generator draw under a full alpha byte.
QImage RandomImage(int W, int H, uint32_t Seed) {
  QImage I(W, H, QImage::Format_RGB32);
  std::mt19937 Rng(Seed);
  for (int Y = 0; Y < H; ++Y) {
    auto* L = reinterpret_cast<QRgb*>(I.scanLine(Y));
    for (int X = 0; X < W; ++X) L[X] = 0xFF000000u | (Rng() & 0xFFFFFFu);
  }
  return I;
}

// ORs in full alpha so that pixels compare by colour alone, whatever alpha the image's format
// reports.
QRgb Px(const QImage& I, int X, int Y) { return I.pixel(X, Y) | 0xFF000000u; }

// The pixel a sheet gives cell coordinates (X, Y): black outside the picture.
QRgb SheetPx(const QImage& Sheet, int X, int Y) {
  // Cells of the last row reach below a 512-pixel sheet, and a small sheet leaves whole cells
  // uncovered; both read as black here. For example, (480, 519) is black for a 512 x 512 sheet but
  // a sheet pixel for a 600 x 560 one.
  return Sheet.rect().contains(X, Y) ? Px(Sheet, X, Y) : qRgb(0, 0, 0);
}

// Converts to RGB32 so the result can be compared with the RGB32 sheets from RandomImage by a
// single EXPECT_EQ.
QImage LoadBmp(const QString& Path) {
  QImage I;
  EXPECT_TRUE(I.load(Path, "BMP")) << Path.toStdString();
  return I.convertToFormat(QImage::Format_RGB32);
}

// Each test gets a fresh temporary folder, a new shown form and an empty clipboard, so no picture
// or file carries over from an earlier test. Prompts records every message and file request the
// form makes and answers file requests queued with AnswerFile.
class GlyphwerkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QApplication::clipboard()->clear();
    Form = std::make_unique<TFSForm>();
    Form->show();
  }
  // Destroys the form while the folder and the prompts it uses still exist.
  void TearDown() override { Form.reset(); }

  QString Path(const char* Name) const { return QString::fromStdString(Dir.File(Name)); }

  // Writes Sheet as a BMP with Qt's own writer and opens it.
  QString OpenSheet(const QImage& Sheet, const char* Name = "sheet.bmp") {
    QString P = Path(Name);
    EXPECT_TRUE(Sheet.save(P, "BMP"));
    Form->Open(P);
    return P;
  }

  QImage SaveAndLoad(const char* Name = "saved.bmp") {
    QString P = Path(Name);
    Form->Save(P);
    return LoadBmp(P);
  }

  // A left click inside cell K is what selects it; (5, 5) lies inside every 32 x 40 cell.
  void Click(int K) { QTest::mouseClick(Form->Glyphs[K], Qt::LeftButton, {}, QPoint(5, 5)); }

  QStringList DirEntries() const {
    return QDir(QString::fromStdString(Dir.Path()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  TempDir Dir;
  TScriptedPrompts Prompts;
  std::unique_ptr<TFSForm> Form;
};

// 16 columns of 32 pixels and 13 rows of 40 pixels give 208 cells; the 13 rows span 520 pixels, so
// the last row reaches 8 pixels below a 512 x 512 sheet.
TEST_F(GlyphwerkTest, OpenCutsTheGridAndSaveGivesBackEveryRow) {
  const QImage Sheet = RandomImage(512, 512, 1);
  OpenSheet(Sheet);
  EXPECT_EQ(Form->StatusText(), "Loaded glyphs: 208 Total: 208");
  ASSERT_EQ(Form->Glyphs.size(), 208u);
  for (int K = 0; K < 208; ++K) {
    TGlyphImage* G = Form->Glyphs[K];
    ASSERT_EQ(G->parentWidget(), Form->ScrollContent);
    // For example, K = 17 is column 1, row 1, so its cell starts at (32, 40).
    ASSERT_EQ(G->geometry(), QRect(32 * (K % 16), 40 * (K / 16), 32, 40)) << K;
    ASSERT_EQ(G->Picture().size(), QSize(32, 40));
    ASSERT_EQ(G->PopupMenu, Form->popupMenu);
    const QRect R = TFSForm::GlyphRect(K);
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 32; ++X)
        ASSERT_EQ(Px(G->Picture(), X, Y), SheetPx(Sheet, R.x() + X, R.y() + Y)) << K;
  }

  const QString Out = Path("saved.bmp");
  Form->Save(Out);
  EXPECT_EQ(Form->StatusText(), "Saved to: " + Out);
  const auto Bytes = testutil::ReadFile(Out.toStdString());
  // A 54-byte header followed by 512 rows of 512 three-byte pixels, 786486 bytes in all; 1536
  // bytes per row is a multiple of 4, so the rows carry no padding.
  ASSERT_EQ(Bytes.size(), 54u + 512 * 512 * 3);
  EXPECT_EQ(Bytes[0], 'B');
  EXPECT_EQ(Bytes[1], 'M');
  // Header offsets: 2 holds the file size, 18 the width, 22 the height and 28 the bits per pixel.
  EXPECT_EQ(testutil::Get32(Bytes, 2), Bytes.size());
  EXPECT_EQ(testutil::Get32(Bytes, 18), 512u);
  EXPECT_EQ(testutil::Get32(Bytes, 22), 512u);
  EXPECT_EQ(Bytes[28], 24);
  // Bottom-up rows of B, G, R: every row of the sheet comes back.
  for (int Y = 0; Y < 512; ++Y)
    for (int X = 0; X < 512; ++X) {
      // Row Y of the sheet is stored as file row 511 - Y; for example, pixel (1, 0) starts at 54 +
      // 511 * 1536 + 3.
      const size_t At = 54 + size_t(511 - Y) * 1536 + size_t(X) * 3;
      const QRgb C = Sheet.pixel(X, Y);
      ASSERT_EQ(Bytes[At], qBlue(C)) << X << "," << Y;
      ASSERT_EQ(Bytes[At + 1], qGreen(C));
      ASSERT_EQ(Bytes[At + 2], qRed(C));
    }
}

TEST_F(GlyphwerkTest, SheetsOfOtherSizesAndDepths) {
  struct TCase {
    int W, H;
    bool Indexed;
  };
  // Larger sheets give their top-left; smaller ones leave cells black; an
  // 8-bit sheet keeps its palette colours (index 0 is not black).
  const TCase Cases[] = {{600, 560, false}, {100, 50, false}, {512, 512, true}, {40, 90, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.W << "x" << C.H << (C.Indexed ? " indexed" : ""));
    QImage Sheet = RandomImage(C.W, C.H, 7);
    if (C.Indexed) {
      QList<QRgb> Pal;
      // Index 0 maps to red, so a black cell in the saved file can only come from lying outside
      // the picture.
      for (int I = 0; I < 256; ++I) Pal << qRgb(255 - I, I, (I * 7) & 255);
      Sheet = Sheet.convertToFormat(QImage::Format_Indexed8, Pal);
    }
    // The RGB32 copy is the reference, so an indexed sheet is checked against its palette colours
    // rather than its indices.
    const QImage Ref = Sheet.convertToFormat(QImage::Format_RGB32);
    OpenSheet(Sheet);
    ASSERT_EQ(Form->Glyphs.size(), 208u);
    const QImage Saved = SaveAndLoad();
    ASSERT_EQ(Saved.size(), QSize(512, 512));
    for (int Y = 0; Y < 512; ++Y)
      for (int X = 0; X < 512; ++X) ASSERT_EQ(Px(Saved, X, Y), SheetPx(Ref, X, Y)) << X << "," << Y;
    // The last row's bottom lines lie below the sheet.
    ASSERT_EQ(Px(Form->Glyphs[207]->Picture(), 0, 39), SheetPx(Ref, 480, 519));
  }
}

TEST_F(GlyphwerkTest, PasteReplacesOnlyTheSelectedCell) {
  const QImage Sheet = RandomImage(512, 512, 2);
  OpenSheet(Sheet);
  Click(0);
  ASSERT_EQ(Form->SelectedGlyph, Form->Glyphs[0]);

  // A 64 x 64 picture: cell 0 shows its top-left 32 x 40, its spill is
  // painted over by cells 1, 16 and 17.
  const QImage Big = RandomImage(64, 64, 3);
  QApplication::clipboard()->setImage(Big);
  Form->Paste1->trigger();
  EXPECT_TRUE(Prompts.Messages().isEmpty());
  // The cell keeps the whole pasted picture while its widget stays 32 x 40, and it stays selected,
  // which is why it is still drawn transparent.
  EXPECT_EQ(Form->Glyphs[0]->Picture().size(), QSize(64, 64));
  EXPECT_EQ(Form->Glyphs[0]->size(), QSize(32, 40));
  EXPECT_EQ(Form->SelectedGlyph, Form->Glyphs[0]);
  EXPECT_TRUE(Form->Glyphs[0]->Transparent());
  QImage Saved = SaveAndLoad();
  for (int Y = 0; Y < 512; ++Y)
    for (int X = 0; X < 512; ++X) {
      // Only cell 0's own 32 x 40 area changes; the neighbouring cells still hold their sheet
      // pixels over the spill.
      const QRgb Want = (X < 32 && Y < 40) ? Px(Big, X, Y) : Px(Sheet, X, Y);
      ASSERT_EQ(Px(Saved, X, Y), Want) << X << "," << Y;
    }

  // A smaller picture draws only itself; the rest of the cell stays unpainted.
  const QImage Small = RandomImage(10, 12, 4);
  QApplication::clipboard()->setImage(Small);
  Form->Paste1Click();
  Saved = SaveAndLoad("small.bmp");
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 32; ++X) {
      // The parts of cell 0 that the 10 x 12 picture leaves uncovered come out black in the saved
      // sheet.
      const QRgb Want = (X < 10 && Y < 12) ? Px(Small, X, Y) : qRgb(0, 0, 0);
      ASSERT_EQ(Px(Saved, X, Y), Want) << X << "," << Y;
    }
  // Pixel (32, 0) is the first pixel of cell 1, which neither paste touched.
  EXPECT_EQ(Px(Saved, 32, 0), Px(Sheet, 32, 0));
}

TEST_F(GlyphwerkTest, CopyTakesTheLeftClickedCellWhateverCellTheMenuIsOn) {
  OpenSheet(RandomImage(512, 512, 5));
  Click(5);
  TGlyphImage* B = Form->Glyphs[9];
  // The context menu opens on cell 9 without selecting it.
  QContextMenuEvent E(QContextMenuEvent::Mouse, QPoint(4, 4), B->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(B, &E);
  // The menu holds Copy and then Paste, in that order.
  EXPECT_TRUE(Form->popupMenu->isVisible());
  EXPECT_EQ(Form->popupMenu->actions(), (QList<QAction*>{Form->Copy1, Form->Paste1}));
  Form->Copy1->trigger();
  Form->popupMenu->hide();
  EXPECT_EQ(Form->SelectedGlyph, Form->Glyphs[5]);
  // Opening the menu did not select cell 9, so it is still drawn opaque.
  EXPECT_FALSE(B->Transparent());
  const QImage Got = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(Got, Form->Glyphs[5]->Picture());
  EXPECT_NE(Got, B->Picture());

  // Copy, then paste into another cell: a glyph moves through the clipboard.
  Click(30);
  Form->Paste1Click();
  EXPECT_EQ(Form->Glyphs[30]->Picture(), Form->Glyphs[5]->Picture());
}

TEST_F(GlyphwerkTest, SelectionShowsTheBackgroundThroughTheKeyColour) {
  QImage Sheet = RandomImage(512, 512, 6);
  // Cell 20: bottom-left pixel black, a black bar through it, the rest red.
  const QRect R = TFSForm::GlyphRect(20);
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 32; ++X)
      Sheet.setPixel(R.x() + X, R.y() + Y, (Y == 39 && X == 0) || X == 10 ? qRgb(0, 0, 0) : qRgb(200, 0, 0));
  OpenSheet(Sheet);
  Click(20);
  for (int K = 0; K < 208; ++K) ASSERT_EQ(Form->Glyphs[K]->Transparent(), K == 20) << K;
  EXPECT_EQ(Form->Glyphs[20]->TransparentColor() | 0xFF000000u, qRgb(0, 0, 0));

  const QColor Back = Form->ScrollContent->palette().color(Form->ScrollContent->backgroundRole());
  // The background must differ from black, or the pixels seen through the transparent colour could
  // not be told apart from black ones.
  ASSERT_NE(Back.rgb(), qRgb(0, 0, 0));
  const QImage Shown = Form->ScrollContent->grab(R).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(Shown.size(), QSize(32, 40));
  // The bar pixel (10, 5) and the corner pixel (0, 39) both show the background; (3, 5) stays red.
  EXPECT_EQ(Px(Shown, 10, 5), Back.rgb() | 0xFF000000u);
  EXPECT_EQ(Px(Shown, 0, 39), Back.rgb() | 0xFF000000u);
  EXPECT_EQ(Px(Shown, 3, 5), qRgb(200, 0, 0));
  // An unselected cell is drawn whole.
  const QRect R21 = TFSForm::GlyphRect(21);
  const QImage Other = Form->ScrollContent->grab(R21).toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(Px(Other, 0, 39), Px(Sheet, R21.x(), R21.y() + 39));

  // Save draws every cell opaque and keeps the selection.
  const QImage Saved = SaveAndLoad();
  // In the saved file the bar is black again, so saving ignored the transparency.
  EXPECT_EQ(Px(Saved, R.x() + 10, R.y() + 5), qRgb(0, 0, 0));
  for (int K = 0; K < 208; ++K) ASSERT_FALSE(Form->Glyphs[K]->Transparent());
  EXPECT_EQ(Form->SelectedGlyph, Form->Glyphs[20]);

  // Moving the selection moves the transparent drawing with it to cell 21.
  Click(21);
  EXPECT_TRUE(Form->Glyphs[21]->Transparent());
  EXPECT_FALSE(Form->Glyphs[20]->Transparent());
  EXPECT_EQ(Form->SelectedGlyph, Form->Glyphs[21]);
}

TEST_F(GlyphwerkTest, CommandsWithoutSheetOrSelectionExplainThemselves) {
  // Save before any sheet: a message, no file dialog, no file.
  Form->actSave->trigger();
  ASSERT_EQ(Prompts.Log.size(), 1u);
  EXPECT_EQ(Prompts.Log[0].Kind, TScriptedPrompts::pkMessage);
  EXPECT_TRUE(Prompts.Log[0].Text.contains("open a sheet first"));
  // The direct Save call throws an Exception without writing a file.
  EXPECT_THROW(Form->Save(Path("direct.bmp")), Exception);
  EXPECT_TRUE(DirEntries().isEmpty());
  EXPECT_EQ(Form->StatusText(), "");

  // Copy and Paste before any click leave clipboard and cells alone.
  const QImage Sheet = RandomImage(512, 512, 8);
  OpenSheet(Sheet);
  QApplication::clipboard()->setText("keep");
  Form->Copy1Click();
  QApplication::clipboard()->setImage(RandomImage(32, 40, 9));
  Form->Paste1Click();
  const QStringList M = Prompts.Messages();
  // The message list holds three entries: the first from the Save before any sheet, then one from
  // Copy and one from Paste without a selection.
  ASSERT_EQ(M.size(), 3);
  EXPECT_TRUE(M[1].contains("No glyph is selected"));
  EXPECT_TRUE(M[2].contains("No glyph is selected"));
  // Neither command changed a cell, so the saved sheet equals the opened one.
  EXPECT_EQ(SaveAndLoad(), Sheet);
}

TEST_F(GlyphwerkTest, PasteWithoutAPictureLeavesTheCell) {
  OpenSheet(RandomImage(512, 512, 10));
  Click(3);
  const QImage Before = Form->Glyphs[3]->Picture();
  for (int Round = 0; Round < 2; ++Round) {
    // The first round uses an empty clipboard, the second a clipboard that holds only text; both
    // must end in the same error.
    if (Round == 0) QApplication::clipboard()->clear();
    else QApplication::clipboard()->setText("not a picture");
    Form->Paste1Click();
    ASSERT_EQ(Prompts.Log.size(), size_t(Round + 1));
    EXPECT_EQ(Prompts.Log.back().MsgKind, mtError);
    EXPECT_TRUE(Prompts.Log.back().Text.contains("clipboard holds no picture"));
    EXPECT_EQ(Form->Glyphs[3]->Picture(), Before);
    EXPECT_EQ(Form->SelectedGlyph, Form->Glyphs[3]);
    // The cell stays selected after the failed paste, which is why it is still drawn transparent.
    EXPECT_TRUE(Form->Glyphs[3]->Transparent());
  }
}

TEST_F(GlyphwerkTest, SaveUsesTheNameAsTyped) {
  const QImage Sheet = RandomImage(512, 512, 11);
  OpenSheet(Sheet);
  Prompts.AnswerFile(Path("font"));
  Form->actSave->trigger();
  ASSERT_EQ(Prompts.Log.size(), 1u);
  const TFileRequest& Req = Prompts.Log[0].File;
  EXPECT_TRUE(Req.Save);
  EXPECT_EQ(Req.Filter, "*.bmp (*.bmp)");
  // With no default extension, the name "font" is saved exactly as typed, and the dialog does not
  // ask before replacing an existing file.
  EXPECT_TRUE(Req.DefaultExt.isEmpty());
  EXPECT_FALSE(Req.ConfirmOverwrite);
  EXPECT_EQ(DirEntries(), (QStringList{"font", "sheet.bmp"}));
  EXPECT_EQ(LoadBmp(Path("font")), Sheet);
  EXPECT_EQ(Form->StatusText(), "Saved to: " + Path("font"));

  // Saving again over an existing file replaces it.
  Click(0);
  QApplication::clipboard()->setImage(RandomImage(32, 40, 12));
  Form->Paste1Click();
  Prompts.AnswerFile(Path("font"));
  Form->actSaveExecute();
  EXPECT_NE(LoadBmp(Path("font")), Sheet);
  EXPECT_EQ(DirEntries(), (QStringList{"font", "sheet.bmp"}));
}

TEST_F(GlyphwerkTest, FailedSaveShowsAnErrorAndLeavesNoFile) {
  OpenSheet(RandomImage(512, 512, 13));
  ASSERT_TRUE(QDir().mkdir(Path("adir")));
  const QStringList Before = DirEntries();
  // The three targets are a path in a missing folder, an existing folder, and a path under a
  // regular file.
  const QString Targets[] = {Path("missing/font.bmp"), Path("adir"), Path("sheet.bmp/x.bmp")};
  for (const QString& T : Targets) {
    SCOPED_TRACE(T.toStdString());
    Prompts.Log.clear();
    Prompts.AnswerFile(T);
    Form->actSaveExecute();
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_EQ(Prompts.Log.back().MsgKind, mtError);
    EXPECT_EQ(Form->StatusText(), "Loaded glyphs: 208 Total: 208");
    EXPECT_EQ(DirEntries(), Before);
    // A failed save must leave nothing behind, not even a partial file inside the folder.
    EXPECT_TRUE(QDir(Path("adir")).isEmpty());
  }
}

// A disk that takes only part of the sheet: an error, and the file that was
// there before is left whole.
TEST_F(GlyphwerkTest, SaveOntoAFullDiskKeepsTheOldFile) {
  OpenSheet(RandomImage(512, 512, 17));
  testutil::WriteFile(Dir.File("font.bmp"), {1, 2, 3});
  const QStringList Before = DirEntries();
  struct rlimit Old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  // While SIGXFSZ is ignored, a write past the limit fails with EFBIG instead of ending the test
  // process.
  auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit Small = Old;
  // A limit of 100000 bytes lies well below the 786486 bytes of the sheet, so the write stops
  // partway through.
  Small.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  Prompts.AnswerFile(Path("font.bmp"));
  Form->actSaveExecute();
  ::setrlimit(RLIMIT_FSIZE, &Old);
  std::signal(SIGXFSZ, OldHandler);
  ASSERT_EQ(Prompts.Messages().size(), 1);
  EXPECT_EQ(Prompts.Log.back().MsgKind, mtError);
  EXPECT_EQ(Prompts.Messages()[0].toStdString(),
            "\"" + Dir.File("font.bmp") + "\" could not be written: " + SystemReason(EFBIG));
  EXPECT_EQ(Form->StatusText(), "Loaded glyphs: 208 Total: 208");
  EXPECT_EQ(DirEntries(), Before);
  // The old file keeps its three bytes, and DirEntries above shows that no other file was left
  // behind.
  EXPECT_EQ(testutil::ReadFile(Dir.File("font.bmp")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(GlyphwerkTest, OpenFailuresKeepTheCells) {
  OpenSheet(RandomImage(512, 512, 14));
  const std::vector<TGlyphImage*> Cells = Form->Glyphs;
  Click(4);
  testutil::WriteFile(Dir.File("bad.bmp"), {'B', 'M', 1, 2, 3});
  testutil::WriteFile(Dir.File("empty.bmp"), {});
  // The four sources are a BMP cut off inside its header, an empty file, a missing file and a
  // folder.
  const QString Files[] = {Path("bad.bmp"), Path("empty.bmp"), Path("nothere.bmp"),
                           QString::fromStdString(Dir.Path())};
  for (const QString& F : Files) {
    SCOPED_TRACE(F.toStdString());
    Prompts.Log.clear();
    Prompts.AnswerFile(F);
    Form->actOpen->trigger();
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_EQ(Prompts.Log.back().MsgKind, mtError);
    // A failed open keeps the same cell widgets and the same selection.
    EXPECT_EQ(Form->Glyphs, Cells);
    EXPECT_EQ(Form->SelectedGlyph, Cells[4]);
  }
  Prompts.Log.clear();
  Prompts.AnswerFile(Path("bad.bmp"));
  Form->actOpenExecute();
  EXPECT_EQ(Prompts.Messages(), QStringList{"Bitmap image is not valid"});
  // A file request for Open uses the same *.bmp filter as Save.
  EXPECT_EQ(Prompts.Log[0].File.Filter, "*.bmp (*.bmp)");
}

TEST_F(GlyphwerkTest, OpeningAnotherSheetReplacesTheCells) {
  OpenSheet(RandomImage(512, 512, 15), "a.bmp");
  // QPointer becomes null when its cell is deleted, so the check below can see that every old cell
  // was destroyed.
  std::vector<QPointer<TGlyphImage>> Old(Form->Glyphs.begin(), Form->Glyphs.end());
  Click(7);
  const QImage B = RandomImage(512, 512, 16);
  Prompts.AnswerFile(Path("b.bmp"));
  ASSERT_TRUE(B.save(Path("b.bmp"), "BMP"));
  Form->actOpenExecute();
  for (const auto& P : Old) ASSERT_TRUE(P.isNull());
  EXPECT_EQ(Form->SelectedGlyph, nullptr);
  // The content widget holds exactly 208 cells, so none of the old ones remain as children.
  EXPECT_EQ(Form->ScrollContent->findChildren<TGlyphImage*>().size(), 208);
  EXPECT_EQ(Form->Glyphs[0]->geometry(), QRect(0, 0, 32, 40));
  Form->Copy1Click();
  EXPECT_TRUE(Prompts.Messages().last().contains("No glyph is selected"));
  EXPECT_EQ(SaveAndLoad(), B);
}

// The shortcuts reach their commands from the keyboard; the tool bar holds
// the four buttons in order.
TEST_F(GlyphwerkTest, ShortcutsAndToolBar) {
  EXPECT_EQ(Form->size(), QSize(487, 366));
  EXPECT_EQ(Form->ToolBar->actions(),
            (QList<QAction*>{Form->actOpen, Form->actSave, Form->ActExit, Form->actAbout}));
  Form->activateWindow();
  // Key clicks only reach the shortcuts once the form is the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

  // Ctrl+S before a sheet: the message, no dialog.
  QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(Prompts.Log.size(), 1u);
  EXPECT_TRUE(Prompts.Log[0].Text.contains("open a sheet first"));

  // Ctrl+O asks for a sheet and opens it.
  const QImage Sheet = RandomImage(512, 512, 18);
  ASSERT_TRUE(Sheet.save(Path("k.bmp"), "BMP"));
  Prompts.AnswerFile(Path("k.bmp"));
  QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[1].Kind, TScriptedPrompts::pkFile);
  EXPECT_FALSE(Prompts.Log[1].File.Save);
  EXPECT_EQ(Form->StatusText(), "Loaded glyphs: 208 Total: 208");

  // Ctrl+S now saves through the dialog.
  Prompts.AnswerFile(Path("k2.bmp"));
  QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(Prompts.Log.size(), 3u);
  EXPECT_TRUE(Prompts.Log[2].File.Save);
  EXPECT_EQ(LoadBmp(Path("k2.bmp")), Sheet);

  // Alt+X closes the main form.
  QTest::keyClick(Form.get(), Qt::Key_X, Qt::AltModifier);
  EXPECT_FALSE(Form->isVisible());
}

TEST_F(GlyphwerkTest, FormAndAboutBox) {
  EXPECT_EQ(Form->windowTitle(), "Glyphwerk");
  struct TAct {
    QAction* A;
    const char* Caption;
    QKeySequence Key;
    QToolButton* Btn;
  };
  const TAct Acts[] = {{Form->actOpen, "Open", QKeySequence("Ctrl+O"), Form->OpenBtn},
                       {Form->actSave, "Save", QKeySequence("Ctrl+S"), Form->SaveBtn},
                       {Form->ActExit, "Exit", QKeySequence("Alt+X"), Form->ExitBtn},
                       {Form->actAbout, "About", QKeySequence(), Form->AboutBtn}};
  for (const TAct& A : Acts) {
    EXPECT_EQ(A.A->text(), A.Caption);
    EXPECT_EQ(A.A->shortcut(), A.Key);
    EXPECT_TRUE(A.A->isEnabled());
    EXPECT_EQ(A.Btn->defaultAction(), A.A);
    EXPECT_EQ(A.Btn->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_GE(A.Btn->width(), 55);
  }
  EXPECT_EQ(Form->Copy1->text(), "Copy");
  EXPECT_EQ(Form->Paste1->text(), "Paste");
  EXPECT_EQ(Form->centralWidget(), Form->ScrollBox);
  EXPECT_EQ(Form->ScrollBox->widget(), Form->ScrollContent);

  TAboutForm About(Form.get());
  EXPECT_EQ(About.windowTitle(), "About ...");
  EXPECT_EQ(About.size(), QSize(260, 124));
  EXPECT_EQ(About.AboutLbl->text(), "Glyphwerk v 1.0");
  EXPECT_TRUE(About.AboutLbl->font().bold());
  EXPECT_TRUE(About.AboutLbl->wordWrap());
  EXPECT_EQ(About.AboutLbl->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_TRUE(About.HelpMemo->isReadOnly());
  const QStringList Lines = About.HelpMemo->toPlainText().split('\n');
  const QStringList Want = {"A little Help :)", "1. Extract font alpha from", "fonts.txd as bmp.",
                            "2. Load into Glyphwerk.", "3. Select glyph and click right",
                            "mouse button, select copy.", "4. After glyph is possible",
                            "paste into graphics editor ", "5. Glyph size = 32x40",
                            "6. Yoy can create your own ", "glyph and paste it", "7. Click save.",
                            "8. Add saved Font into ", "fonts.txd ", ""};
  EXPECT_EQ(Lines, Want);
  // The help text sits entirely to the left of the title label.
  EXPECT_LT(About.HelpMemo->geometry().right(), About.AboutLbl->geometry().left());

  // About runs the box modally over the main form.
  TAboutForm* Saved = AboutForm;
  // actAbout shows whatever box AboutForm points to, so it is pointed at this local box and
  // restored afterwards.
  AboutForm = &About;
  bool WasShown = false;
  // The zero-delay timer fires only once the modal loop is running; it records whether the box is
  // the active modal widget and rejects it, so the trigger call returns.
  QTimer::singleShot(0, [&] {
    WasShown = QApplication::activeModalWidget() == &About;
    About.reject();
  });
  Form->actAbout->trigger();
  AboutForm = Saved;
  EXPECT_TRUE(WasShown);
}

}  // namespace

int main(int argc, char** argv) {
  // QApplication must exist before any widget or clipboard use; it also removes Qt's own arguments
  // from argc and argv before Google Test parses what is left.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
