// Sound-bank and COL tabs: open, rows, the shared sound-note memo and the
// entry commands on both kinds.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>

#include "fixtures.h"

using namespace fx;
using testutil::RandomBytes;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// Fixture for sound-bank tabs: a .raw file of samples with its .sdt records beside it, built by
// WriteBank.
class SoundTab : public Window {
 protected:
  std::string Bank;
  // Kept after MakeBank so tests can compare what the program plays, extracts or rewrites with the
  // samples that went in.
  std::vector<TSound> Sounds;
  void MakeBank(const std::string& Name = "sounds.raw") {
    Bank = Dir.File(Name);
    // Three sounds of different rates and lengths. The third has only 10 bytes, so it is a very
    // short entry.
    Sounds = {{22050, RandomBytes(1023, 1)}, {11025, RandomBytes(3000, 2)}, {44100, RandomBytes(10, 3)}};
    WriteBank(Bank, Sounds);
  }
};

// Fixture for COL tabs. Chunks gives each chunk an 8-byte head (tag and length) before its body,
// so a default 40-byte body makes a 48-byte chunk.
class ColTab : public Window {
 protected:
  std::string Col;
  void MakeCol(const std::vector<std::string>& Names, const std::string& Name = "set.col") {
    Col = Dir.File(Name);
    WriteFile(Col, Chunks(Names));
  }
  // Reads the chunk names back from the file on disk, not from the view, so the checks see what
  // was written.
  std::vector<std::string> Names() {
    TCollArchive A(Col);
    std::vector<std::string> N;
    for (int I = 0; I < A.GetCount(); ++I) {
      TCollEntry E;
      A.GetEntry(I, E);
      N.push_back(E.Name());
    }
    return N;
  }
};

// ---- sound banks

TEST_F(SoundTab, OpensListsAndSharesOneMemo) {
  MakeBank();
  Open(Bank);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: sounds.raw - total files: 3"));
  ASSERT_NE(F->SfxMemo, nullptr);
  QPlainTextEdit* Memo = F->SfxMemo;
  EXPECT_FALSE(Memo->isHidden());
  EXPECT_TRUE(F->ItemBox->isHidden());
  EXPECT_TRUE(F->Image->isHidden());
  EXPECT_TRUE(F->DrawControl->isHidden());
  EXPECT_EQ(Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Sizes are expected in whole kilobytes rounded down: 1023 bytes show as 0 kb, 3000 as 2 kb, 10
  // as 0 kb.
  struct {
    const char *Caption, *Size, *Index;
  } Want[] = {{"Sound0.wav", "0 kb", "0"}, {"Sound1.wav", "2 kb", "1"}, {"Sound2.wav", "0 kb", "2"}};
  for (int R = 0; R < 3; ++R) {
    TListItem I = Row(R);
    EXPECT_EQ(I.Caption, QString::fromLatin1(Want[R].Caption));
    EXPECT_EQ(I.SubItems[0], QStringLiteral(".wav"));
    EXPECT_EQ(I.SubItems[1], QString::fromLatin1(Want[R].Size));
    EXPECT_EQ(I.SubItems[2], QString::fromLatin1(Want[R].Index));
    // Every sound row has the same icon, 7. The COL test below expects 0 for its rows.
    EXPECT_EQ(I.ImageIndex, 7);
  }
  // A second bank, in capitals, reuses the memo.
  std::string Second = Dir.File("SECOND.RAW");
  // The bank and its records are both in capitals: WriteBank writes SECOND.sdt, and the rename
  // makes it SECOND.SDT, so the companion file must be found whatever the case of its extension.
  WriteBank(Second, {{8000, RandomBytes(4, 9)}});
  std::filesystem::rename(Dir.File("SECOND.sdt"), Dir.File("SECOND.SDT"));
  Open(Second);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: SECOND.RAW - total files: 1"));
  // The second bank reuses the same memo widget. The search by object name checks that no second
  // memo was created.
  EXPECT_EQ(F->SfxMemo, Memo);
  EXPECT_EQ(F->findChildren<QPlainTextEdit*>(QStringLiteral("SfxMemo")).size(), 1);
  EXPECT_FALSE(Memo->isHidden());
  // A COL tab hides it; back on a bank it shows again.
  std::string Col = Dir.File("a.col");
  WriteFile(Col, Chunks({"c0"}));
  Open(Col);
  EXPECT_TRUE(Memo->isHidden());
  // Tab 0 is the first bank; tabs 1 and 2 are the second bank and the COL file. Switching back
  // must show the memo again.
  F->PageCtrl->setCurrentIndex(0);
  EXPECT_FALSE(Memo->isHidden());
  EXPECT_EQ(Messages(), 0);
}

TEST_F(SoundTab, PlayHandsTheSamplesToTheOutput) {
  MakeBank();
  Open(Bank);
  Select({1});
  Run(F->actPlay);
  // Row 1 is played as 16-bit mono at its own rate, 11025 Hz, which testutil::Mono16 builds for
  // comparison.
  ASSERT_EQ(Sound.Played.size(), 1u);
  EXPECT_EQ(Sound.Played[0], testutil::Mono16(11025, Sounds[1].Samples));
  // Two rows, or none: nothing.
  Select({0, 1});
  // The handler is called directly, past updateActions, so the handler itself must refuse two rows
  // or none.
  F->actPlayExecute();
  View()->ClearSelection();
  F->actPlayExecute();
  EXPECT_EQ(Sound.Played.size(), 1u);
  // Autoplay is shown on sound tabs and flips its mark.
  F->updateActions();
  EXPECT_TRUE(F->actAutoplay->isVisible());
  EXPECT_FALSE(F->actAutoplay->isChecked());
  Run(F->actAutoplay);
  EXPECT_TRUE(F->actAutoplay->isChecked());
  Run(F->actAutoplay);
  EXPECT_FALSE(F->actAutoplay->isChecked());
}

// The recorder's Answer makes the output refuse a sound with that reason. The status must then
// name the entry, the bank path and the reason.
TEST_F(SoundTab, ASoundTheOutputCannotPlayIsSaidInTheStatus) {
  MakeBank();
  Open(Bank);
  const QString Opened = F->StatusText();
  Select({2});
  Run(F->actPlay);
  EXPECT_EQ(F->StatusText(), Opened);  // played: nothing to say
  Sound.Answer = "its sample rate is 0 Hz";
  const QString Why = QStringLiteral("Not played: Sound2.wav of \"") + Q(Bank) + QStringLiteral("\": its sample rate is 0 Hz");
  Run(F->actPlay);
  EXPECT_EQ(F->StatusText(), Why);
  // Autoplay on selection says it the same way.
  F->SetStatusText(QString());
  // Autoplay plays on selection without Run. Answer is still set, so this third sound is refused
  // too.
  F->actAutoplay->setChecked(true);
  Select({0});
  EXPECT_EQ(F->StatusText(), QStringLiteral("Not played: Sound0.wav of \"") + Q(Bank) + QStringLiteral("\": its sample rate is 0 Hz"));
  // The recorder counts each sound it was handed, refused or not: one played, one refused by Run,
  // and one refused by autoplay make three.
  EXPECT_EQ(Sound.Played.size(), 3u);
  EXPECT_EQ(Messages(), 0);
}

TEST_F(SoundTab, ExtractWritesWavesNamedByIndex) {
  MakeBank();
  Open(Bank);
  Select({0, 2});
  std::string Out = Sub("out");
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actExtract);
  // Files are named after the row caption, SoundN.wav, so the selected rows 0 and 2 give
  // Sound0.wav and Sound2.wav.
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"Sound0.wav", "Sound2.wav"}));
  // Each file is a full WAV made from the stored rate and samples; Wave writes the 44-byte header.
  EXPECT_EQ(ReadFile(Out + "/Sound0.wav"), Wave(22050, Sounds[0].Samples));
  EXPECT_EQ(ReadFile(Out + "/Sound2.wav"), Wave(44100, Sounds[2].Samples));
  EXPECT_EQ(Messages(), 0);
}

TEST_F(SoundTab, AddAndReplaceTakeWaves) {
  MakeBank();
  Open(Bank);
  std::string W = Dir.File("new.wav");
  Bytes Samples = RandomBytes(1000, 5);
  WriteFile(W, Wave(22050, Samples));
  Prompts.AnswerFiles({Q(W)});
  Run(F->actAdd);
  // Add sets the open dialog to WAV files on a sound tab.
  EXPECT_EQ(F->OpenDlg.Filter, QStringLiteral("*.wav|*.wav"));
  EXPECT_EQ(Messages(), 0);
  ASSERT_EQ(View()->RowCount(), 4);
  EXPECT_EQ(Row(3).Caption, QStringLiteral("Sound3.wav"));
  // The .raw file gains only the samples, not the WAV header: 1023+3000+10+1000 bytes.
  EXPECT_EQ(ReadFile(Bank).size(), 1023u + 3000 + 10 + 1000);
  // The .sdt file gains one 20-byte record: four sounds give 80 bytes.
  EXPECT_EQ(ReadFile(Dir.File("sounds.sdt")).size(), 4u * 20);
  // Replace the middle sound: the later ones keep their samples.
  std::string R = Dir.File("rep.wav");
  Bytes Shorter = RandomBytes(500, 6);
  WriteFile(R, Wave(8000, Shorter));
  // The filter is set to something else first, so the check after Replace proves that Replace sets
  // the WAV filter itself.
  F->OpenDlg.Filter = QStringLiteral("*.x|*.x");
  Select({1});
  Prompts.AnswerFile(Q(R));
  Run(F->actReplace);
  EXPECT_EQ(F->OpenDlg.Filter, QStringLiteral("*.wav|*.wav"));
  EXPECT_EQ(Messages(), 0);
  TSoundArchive Back(Bank, false);
  // The replacement is shorter (500 bytes at 8000 Hz). Sounds 2 and 3, which follow it in .raw,
  // must still read back whole.
  EXPECT_EQ(Back.WaveImage(1), Wave(8000, Shorter));
  EXPECT_EQ(Back.WaveImage(2), Wave(44100, Sounds[2].Samples));
  EXPECT_EQ(Back.WaveImage(3), Wave(22050, Samples));
  // A file that is no 16-bit mono WAV is refused with a message.
  std::string Bad = Dir.File("bad.wav");
  // Thirty zero bytes carry no RIFF header, so the file cannot be read as a WAV.
  WriteFile(Bad, Bytes(30, 0));
  Bytes Sdt = ReadFile(Dir.File("sounds.sdt"));
  Prompts.AnswerFiles({Q(Bad)});
  Run(F->actAdd);
  EXPECT_EQ(Messages(), 1);
  EXPECT_EQ(View()->RowCount(), 4);
  // The refused add must not touch the records, and the row count stays at four.
  EXPECT_EQ(ReadFile(Dir.File("sounds.sdt")), Sdt);
}

// On a bank, these commands and the search must neither prompt nor change the bank or its .sdt.
TEST_F(SoundTab, SearchDeleteAndRenameDoNothingOnABank) {
  MakeBank();
  Open(Bank);
  Bytes Raw = ReadFile(Bank), Sdt = ReadFile(Dir.File("sounds.sdt"));
  // Setting the search text would normally select matching rows. On a bank it selects nothing.
  F->SearchText->setText(QStringLiteral("Sound1"));
  EXPECT_EQ(View()->SelCount(), 0);
  Select({0});
  // Handlers are called directly, so each must check the tab kind itself rather than rely on a
  // disabled action.
  F->actDeleteExecute();
  F->actRenameExecute();
  F->actDuplicateExecute();
  F->actCopyExecute();
  F->actRebuildExecute();
  F->ActFileOpenExecute();
  EXPECT_EQ(Prompts.Log.size(), 1u);  // only the open dialog
  EXPECT_EQ(View()->RowCount(), 3);
  EXPECT_EQ(ReadFile(Bank), Raw);
  EXPECT_EQ(ReadFile(Dir.File("sounds.sdt")), Sdt);
}

TEST_F(SoundTab, TextReportOfABank) {
  MakeBank();
  Open(Bank);
  Prompts.AnswerFile(Q(Dir.File("bank.txt")));
  Run(F->actSaveText);
  // One line per row: caption, extension and index, separated by spaces and ended by CRLF.
  EXPECT_EQ(Str(ReadFile(Dir.File("bank.txt"))), "Sound0.wav .wav 0\r\nSound1.wav .wav 1\r\nSound2.wav .wav 2\r\n");
}

// ---- COL archives

TEST_F(ColTab, OpensAndListsChunks) {
  // An upper-case .COL extension must still open as a COL archive.
  Col = Dir.File("one.COL");
  Bytes B = Chunk("bridge", 1000, 3);
  // The second chunk has a different tag and a name padded with spaces. Its caption below shows
  // the spaces trimmed.
  Bytes C = Chunk("  pad ", 30, 4, "COL3");
  B.insert(B.end(), C.begin(), C.end());
  WriteFile(Col, B);
  Open(Col);
  // The version shown is the first chunk's tag, COLL, although the second chunk has another tag.
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: one.COL - version: COLL - total files: 2"));
  TListItem I = Row(0);
  EXPECT_EQ(I.Caption, QStringLiteral("bridge.col"));
  EXPECT_EQ(I.SubItems[0], QStringLiteral(".col"));
  // Sizes are in bytes and include the 8-byte head: a 1000-byte body shows as 1008 b.
  EXPECT_EQ(I.SubItems[1], QStringLiteral("1008 b"));
  EXPECT_EQ(I.SubItems[2], QStringLiteral("0"));
  EXPECT_EQ(I.ImageIndex, 0);
  EXPECT_EQ(Row(1).Caption, QStringLiteral("pad.col"));
  EXPECT_EQ(Row(1).SubItems[2], QStringLiteral("1"));
  for (QWidget* W : {static_cast<QWidget*>(F->ItemBox), static_cast<QWidget*>(F->Image),
                     static_cast<QWidget*>(F->DrawControl)})
    EXPECT_TRUE(W->isHidden());
}

TEST_F(ColTab, DeleteRowsTwoAndThreeOfFive) {
  MakeCol({"c0", "c1", "c2", "c3", "c4"});
  Open(Col);
  Bytes Original = ReadFile(Col);
  Select({2, 3});
  // The first delete is cancelled at the question, so the file must stay byte for byte the same.
  Prompts.MessageAnswers.push_back(mrCancel);
  Run(F->actDelete);
  EXPECT_EQ(ReadFile(Col), Original);
  // Rebuild with a row selected changes nothing.
  Run(F->actRebuild);
  EXPECT_EQ(ReadFile(Col), Original);
  // No answer is queued this time, and the delete goes ahead, as the checks below expect.
  Run(F->actDelete);
  EXPECT_EQ(Captions(), (QStringList{"c0.col", "c1.col", "c4.col"}));
  // The rows after the deleted ones are renumbered: c4 now has index 2.
  EXPECT_EQ(Row(2).SubItems[2], QStringLiteral("2"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"c0", "c1", "c4"}));
  // Three 48-byte chunks remain, with nothing else in the file.
  EXPECT_EQ(ReadFile(Col).size(), 3u * 48);
}

TEST_F(ColTab, RenameDuplicateSearchAndExtract) {
  MakeCol({"c0", "Tower", "c2"});
  Open(Col);
  Select({1});
  Prompts.InputAnswers.push_back(QStringLiteral("bridge"));
  Run(F->actRename);
  EXPECT_EQ(Prompts.Log.back().Caption, QStringLiteral("Rename"));
  EXPECT_EQ(Row(1).Caption, QStringLiteral("bridge.col"));
  // No input answer is queued for this second rename, so the dialog counts as cancelled.
  Run(F->actRename);  // cancelled: the name stays
  EXPECT_EQ(Names()[1], "bridge");
  // The duplicate is appended at the end with the same name, so two rows read bridge.col.
  Run(F->actDuplicate);
  EXPECT_EQ(Captions(), (QStringList{"c0.col", "bridge.col", "c2.col", "bridge.col"}));
  // Search ignores case and adds to the selection.
  View()->ClearSelection();
  // Each search text adds the first matching row, ignoring case, to the selection. The second
  // bridge.col in row 3 stays unselected.
  F->SearchText->setText(QStringLiteral("C2"));
  F->SearchText->setText(QStringLiteral("BRID"));
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{1, 2}));
  // Extract: the chunk with its head, named after the chunk.
  Select({0, 3});
  std::string Out = Sub("out");
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actExtract);
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"c0.col", "bridge.col"}));
  Bytes All = ReadFile(Col);
  // Each file holds the chunk with its head. c0 is the first 48 bytes of the archive.
  EXPECT_EQ(ReadFile(Out + "/c0.col"), Bytes(All.begin(), All.begin() + 48));
  // Row 3's duplicate holds the same bytes as row 1, bytes 48 to 96 of the archive.
  EXPECT_EQ(ReadFile(Out + "/bridge.col"), Bytes(All.begin() + 48, All.begin() + 96));
  EXPECT_EQ(Messages(), 0);
}

// A chunk name with path parts must not write outside the chosen folder. The other chunk is still
// extracted.
TEST_F(ColTab, ExtractRefusesChunkNamesThatAreNoFileNames) {
  Col = Dir.File("bad.col");
  Bytes B = Chunk("../up", 40, 1);
  Bytes C = Chunk("ok", 40, 2);
  B.insert(B.end(), C.begin(), C.end());
  WriteFile(Col, B);
  Open(Col);
  View()->SelectAll();
  std::string Out = Sub("out");
  auto Before = Listing(Dir.Path());
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actExtract);
  // Only ok.col is written; the listing of the parent folder proves that nothing escaped through
  // "../up".
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"ok.col"}));
  EXPECT_EQ(Listing(Dir.Path()), Before);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Extracted 1 of 2 entries")));
}

// Add on a COL tab reads every chunk in the source file. Replace uses the one chunk in its source.
TEST_F(ColTab, AddAndReplaceChunks) {
  MakeCol({"c0", "c1"});
  // A file padded to a whole sector, as one taken out of an IMG archive.
  Bytes Padded = ReadFile(Col);
  // The zero padding to 2048 bytes must not be read as more chunks: the view lists only c0 and c1
  // before the add.
  Padded.resize(2048, 0);
  WriteFile(Col, Padded);
  Open(Col);
  std::string Two = Dir.File("two.col");
  WriteFile(Two, Chunks({"n0", "n1"}));
  Prompts.AnswerFiles({Q(Two)});
  Run(F->actAdd);
  EXPECT_EQ(F->OpenDlg.Filter, QStringLiteral("*.col|*.col"));
  // The two chunks of two.col are appended in file order.
  EXPECT_EQ(Captions(), (QStringList{"c0.col", "c1.col", "n0.col", "n1.col"}));
  // One file of two chunks: the bar goes by its bytes to the end, once.
  ExpectProgress(1000, 1000);
  // Replace: the open dialog keeps its filter on COL tabs.
  std::string One = Dir.File("one.col");
  WriteFile(One, Chunk("big", 100, 9));
  // On a COL tab, unlike a sound tab, Replace keeps whatever filter the dialog had.
  F->OpenDlg.Filter = QStringLiteral("*.keep|*.keep");
  Select({0});
  Prompts.AnswerFile(Q(One));
  Run(F->actReplace);
  EXPECT_EQ(F->OpenDlg.Filter, QStringLiteral("*.keep|*.keep"));
  EXPECT_EQ(Captions(), (QStringList{"big.col", "c1.col", "n0.col", "n1.col"}));
  // The replacement chunk has a 100-byte body, so it shows as 108 b.
  EXPECT_EQ(Row(0).SubItems[1], QStringLiteral("108 b"));
  EXPECT_EQ(Messages(), 0);
  // A source that starts with a zero byte is refused and said so.
  Bytes Before = ReadFile(Col);
  std::string Zero = Dir.File("zero.col");
  // Forty-eight zero bytes: the first byte is zero, so the file is refused with a message and the
  // archive is left unchanged.
  WriteFile(Zero, Bytes(48, 0));
  Prompts.AnswerFile(Q(Zero));
  Run(F->actReplace);
  EXPECT_EQ(Messages(), 1);
  EXPECT_EQ(ReadFile(Col), Before);
  EXPECT_EQ(View()->RowCount(), 4);
}

}  // namespace
