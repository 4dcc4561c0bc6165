// The ADF converter: the transform, its file handling and the form.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>

#include "adfconvert.h"
#include "scriptedprompts.h"
#include "testutil.h"
#include "tonaluxunit.h"

using testutil::ReadFile;
using testutil::TAsNobody;
using testutil::TempDir;
using testutil::WriteFile;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// The expected output of a conversion: every byte XORed with 0x22. B is taken by value, so the
// caller's bytes stay as they are. Applying it twice gives B back; for example 0x41 becomes 0x63,
// and 0x63 becomes 0x41 again.
Bytes Xored(Bytes B) {
  for (auto& C : B) C ^= 0x22;
  return B;
}

// Each test gets a fresh temporary folder, scripted prompts that record messages and answer file
// dialogs, and a shown form. Form is declared last, so it is destroyed before Prompts and Dir.
class TonaluxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The form is made anew in SetUp, so every test starts with empty edits and a fresh progress
    // bar.
    Form = std::make_unique<TTonaluxForm>();
    Form->show();
  }

  // The full path of Name inside the temporary folder, as the edits take it.
  QString Path(const std::string& Name) const { return QString::fromStdString(Dir.File(Name)); }

  // Converts In to Out through the form's edits and OK button.
  void Convert(const std::string& In, const std::string& Out) {
    // Going through the edits and the OK button runs the form's own checks. Failures are then read
    // from Prompts, not caught as exceptions.
    Form->InputFileEd->setText(Path(In));
    Form->OutputFileEd->setText(Path(Out));
    Form->OKBtn->click();
  }

  // Hidden and system entries are listed too, sorted by name. Comparing two listings proves that
  // no temporary, partial or linked-to file was created.
  QStringList DirEntries() const {
    return QDir(QString::fromStdString(Dir.Path()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  }

  TempDir Dir;
  TScriptedPrompts Prompts;
  std::unique_ptr<TTonaluxForm> Form;
};

TEST_F(TonaluxTest, EveryByteIsXoredWith22) {
  struct TCase {
    Bytes In, Out;
  };
  // 0x00 ^ 0x22 = 0x22, 0x22 ^ 0x22 = 0x00 and 0xFF ^ 0x22 = 0xDD. An empty input must still give
  // an empty output file.
  const TCase Cases[] = {{{0x00, 0x22, 0xFF}, {0x22, 0x00, 0xDD}}, {{0x41}, {0x63}}, {{}, {}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.In.size());
    WriteFile(Dir.File("in.adf"), C.In);
    Convert("in.adf", "out.mp3");
    EXPECT_TRUE(Prompts.Messages().isEmpty());
    ASSERT_TRUE(FileExists(Dir.File("out.mp3")));
    EXPECT_EQ(ReadFile(Dir.File("out.mp3")), C.Out);
    // The bar ends full, or stays empty for an empty file.
    const int64_t N = static_cast<int64_t>(C.In.size());
    // The progress maximum and position count bytes, so for a 3-byte input both are 3, and for an
    // empty one both are 0.
    EXPECT_EQ(Form->ProgressMax(), N);
    EXPECT_EQ(Form->ProgressPosition(), N);
    if (N == 0) EXPECT_EQ(Form->ProgressBar->value(), 0);
    else EXPECT_EQ(Form->ProgressBar->value(), Form->ProgressBar->maximum());
    // The input is only read, never changed.
    EXPECT_EQ(ReadFile(Dir.File("in.adf")), C.In);
  }
  // Whole words and the tail alike.
  Bytes All(300);
  // I * 31 truncated to a byte gives varied values, so a byte left unXORed would show.
  for (size_t I = 0; I < All.size(); ++I) All[I] = static_cast<uint8_t>(I * 31);
  Bytes Copy = All;
  // Starting one byte in gives a misaligned start and an odd length of 299. Byte 0 lies outside
  // the range and must stay as it was.
  XorAdfBytes(Copy.data() + 1, Copy.size() - 1);
  for (size_t I = 1; I < All.size(); ++I) ASSERT_EQ(Copy[I], All[I] ^ 0x22) << I;
  EXPECT_EQ(Copy[0], All[0]);
}

TEST_F(TonaluxTest, ConvertingTwiceGivesTheFirstFileBack) {
  // 1 MiB exactly, and a size that ends inside a third chunk.
  for (size_t Size : {size_t(1) << 20, size_t(2 * kAdfChunk + 7)}) {
    SCOPED_TRACE(Size);
    // Seeding with the size gives each case different data.
    const Bytes Adf = testutil::RandomBytes(Size, static_cast<uint32_t>(Size));
    WriteFile(Dir.File("a.adf"), Adf);
    Convert("a.adf", "a.mp3");
    // XOR with the same key is its own inverse, so the second pass must restore the original
    // bytes.
    Convert("a.mp3", "b.adf");
    EXPECT_TRUE(Prompts.Messages().isEmpty());
    EXPECT_EQ(ReadFile(Dir.File("a.mp3")), Xored(Adf));
    EXPECT_EQ(ReadFile(Dir.File("b.adf")), Adf);
    EXPECT_EQ(Form->ProgressPosition(), static_cast<int64_t>(Size));
  }
  // The direction is not checked; an existing output is overwritten.
  WriteFile(Dir.File("c.mp3"), {1, 2, 3});
  // The old 5000-byte output must shrink to 3 bytes: it is replaced, not written over in place.
  WriteFile(Dir.File("d.mp3"), Bytes(5000, 9));
  Convert("c.mp3", "d.mp3");
  EXPECT_EQ(ReadFile(Dir.File("d.mp3")), Xored({1, 2, 3}));
  // No extra or temporary file is left in the folder.
  EXPECT_EQ(DirEntries(), (QStringList{"a.adf", "a.mp3", "b.adf", "c.mp3", "d.mp3"}));
}

TEST_F(TonaluxTest, PickingTheInputSuggestsTheOutputName) {
  struct TCase {
    const char* Chosen;
    const char* Output;  // the output edit afterwards; it starts as "keep"
  };
  // Only a final lowercase .adf or .mp3 is swapped for the other one. Other cases, other
  // extensions, an extension on a folder, or a trailing .bak leave the output edit as "keep".
  // "/music/.adf" counts as having the extension.
  const TCase Cases[] = {
      {"/music/intro.adf", "/music/intro.mp3"},
      {"/music/intro.mp3", "/music/intro.adf"},
      {"/music/v1.2/intro.adf", "/music/v1.2/intro.mp3"},
      {"/music/intro.ADF", "keep"},
      {"/music/intro.Mp3", "keep"},
      {"/music/intro.wav", "keep"},
      {"/music/intro", "keep"},
      {"/music/sub.adf/intro", "keep"},
      {"/music/intro.adf.bak", "keep"},
      {"/music/.adf", "/music/.mp3"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Chosen);
    Form->OutputFileEd->setText("keep");
    // The answer is queued before the click opens the dialog.
    Prompts.AnswerFile(C.Chosen);
    Form->btn1->click();
    EXPECT_EQ(Form->InputFileEd->text(), C.Chosen);
    EXPECT_EQ(Form->OutputFileEd->text(), C.Output);
  }
  // Log[0] is the first dialog shown: an open dialog with both extensions in its filter.
  ASSERT_FALSE(Prompts.Log.empty());
  EXPECT_EQ(Prompts.Log[0].File.Filter, "*.adf;*.mp3 (*.adf *.mp3)");
  EXPECT_FALSE(Prompts.Log[0].File.Save);

  // Cancel changes nothing.
  Prompts.CancelFile();
  // After a cancel, the edits still hold the last case's values.
  Form->btn1Click();
  EXPECT_EQ(Form->InputFileEd->text(), "/music/.adf");
  EXPECT_EQ(Form->OutputFileEd->text(), "/music/.mp3");

  // The output picker takes any name as chosen, without asking to overwrite.
  Prompts.Log.clear();
  Prompts.AnswerFile("/out/song");
  Form->btn2->click();
  EXPECT_EQ(Form->OutputFileEd->text(), "/out/song");
  EXPECT_EQ(Form->InputFileEd->text(), "/music/.adf");
  ASSERT_EQ(Prompts.Log.size(), 1u);
  EXPECT_EQ(Prompts.Log[0].File.Filter, "*.adf;*.mp3 (*.adf *.mp3)");
  EXPECT_FALSE(Prompts.Log[0].File.ConfirmOverwrite);
  EXPECT_TRUE(Prompts.Log[0].File.DefaultExt.isEmpty());
  Prompts.CancelFile();
  Form->btn2Click();
  EXPECT_EQ(Form->OutputFileEd->text(), "/out/song");
}

TEST_F(TonaluxTest, AnOutputThatIsTheInputIsRefused) {
  const Bytes Adf = testutil::RandomBytes(4096, 3);
  WriteFile(Dir.File("in.adf"), Adf);
  // A hard link is a second name for the same file, so comparing names alone would not catch it.
  ASSERT_EQ(::link(Dir.File("in.adf").c_str(), Dir.File("hard.mp3").c_str()), 0);
  // The relative targets resolve inside the temporary folder. chain.mp3 reaches in.adf through two
  // links.
  ASSERT_EQ(::symlink("in.adf", Dir.File("soft.mp3").c_str()), 0);
  ASSERT_EQ(::symlink("soft.mp3", Dir.File("chain.mp3").c_str()), 0);
  // sub must exist so that sub/../in.adf resolves back to in.adf.
  ASSERT_EQ(::mkdir(Dir.File("sub").c_str(), 0755), 0);
  const QStringList Before = DirEntries();
  const std::string Outputs[] = {"in.adf", "hard.mp3", "soft.mp3", "chain.mp3", "sub/../in.adf"};
  for (const std::string& Out : Outputs) {
    SCOPED_TRACE(Out);
    Prompts.Log.clear();
    Convert("in.adf", Out);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_EQ(Prompts.Log[0].MsgKind, mtError);
    EXPECT_TRUE(Prompts.Messages()[0].contains("It is the input file itself")) << Prompts.Messages()[0].toStdString();
    EXPECT_EQ(ReadFile(Dir.File("in.adf")), Adf);
    EXPECT_EQ(DirEntries(), Before);
    // A refusal comes before any bytes are copied, so the position stays 0.
    EXPECT_EQ(Form->ProgressPosition(), 0);
  }
  // Converting through a link as input into a new file works.
  Convert("soft.mp3", "new.adf");
  EXPECT_EQ(ReadFile(Dir.File("new.adf")), Xored(Adf));
}

// An output that is a symbolic link is refused, naming it: nothing is
// written through the link, and it stays.
TEST_F(TonaluxTest, AnOutputLinkIsRefusedAndLeftAlone) {
  WriteFile(Dir.File("in.adf"), {5, 6});
  WriteFile(Dir.File("target.mp3"), {1, 1, 1, 1});
  ASSERT_EQ(::symlink("target.mp3", Dir.File("link.mp3").c_str()), 0);
  // The dangling link points to a missing fresh.mp3. Writing through it would create that file,
  // which the listing check below would catch.
  ASSERT_EQ(::symlink("fresh.mp3", Dir.File("dangling.mp3").c_str()), 0);
  const QStringList Before = DirEntries();
  for (const char* Out : {"link.mp3", "dangling.mp3"}) {
    SCOPED_TRACE(Out);
    Prompts.Log.clear();
    Convert("in.adf", Out);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_EQ(Prompts.Messages()[0], QString::fromStdString("Cannot create file \"" + Dir.File(Out) +
                                                             "\". A symbolic link of that name is in the folder; "
                                                             "it is left alone."));
    EXPECT_TRUE(fs::is_symlink(Dir.File(Out)));
  }
  EXPECT_EQ(DirEntries(), Before);
  EXPECT_EQ(ReadFile(Dir.File("target.mp3")), (Bytes{1, 1, 1, 1}));
}

TEST_F(TonaluxTest, ReadOnlyInputConverts) {
  // 0x22 ^ 0x22 = 0x00 and 0x23 ^ 0x22 = 0x01.
  WriteFile(Dir.File("ro.adf"), {0x22, 0x23});
  ASSERT_EQ(::chmod(Dir.File("ro.adf").c_str(), 0444), 0);
  Convert("ro.adf", "ro.mp3");
  EXPECT_TRUE(Prompts.Messages().isEmpty());
  EXPECT_EQ(ReadFile(Dir.File("ro.mp3")), (Bytes{0x00, 0x01}));
  struct stat St;
  ASSERT_EQ(::stat(Dir.File("ro.adf").c_str(), &St), 0);
  // Reading the input does not change its rights.
  EXPECT_EQ(St.st_mode & 0777, 0444u);
}

// An existing output that may not be written is refused and left as it
// was, as opening it for writing would be; a writable one is replaced, and
// so is a new one whose rights leave it read-only.
TEST(ConvertAdfFile, AnOutputWithoutWriteRightsIsRefused) {
  TempDir Dir;
  // 0755 on the outer folder lets the other user pass through it but not write there.
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  const std::string Sub = Dir.File("rw");
  ASSERT_EQ(::mkdir(Sub.c_str(), 0777), 0);
  // The second chmod sets 0777 whatever the umask took away at mkdir.
  ASSERT_EQ(::chmod(Sub.c_str(), 0777), 0);
  WriteFile(Sub + "/in.adf", {1, 2});
  WriteFile(Sub + "/locked.mp3", {7, 7, 7});
  WriteFile(Sub + "/open.mp3", {8});
  ASSERT_EQ(::chmod((Sub + "/in.adf").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((Sub + "/locked.mp3").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((Sub + "/open.mp3").c_str(), 0666), 0);
  std::string Error;
  {
    // The other user's rights hold only within this scope. Without them the test is skipped.
    TAsNobody As;
    if (!As.Works()) GTEST_SKIP() << "cannot take another user's rights";
    try {
      // The error is stored and checked only after the rights are restored.
      ConvertAdfFile(Sub + "/in.adf", Sub + "/locked.mp3");
    } catch (const EFCreateError& E) {
      Error = E.what();
    }
    // 2 is the length of in.adf. The writable file owned by another user is replaced.
    EXPECT_EQ(ConvertAdfFile(Sub + "/in.adf", Sub + "/open.mp3"), 2);
    // A umask that leaves a new file read-only does not stop its writing.
    const mode_t OldMask = ::umask(0222);
    try {
      EXPECT_EQ(ConvertAdfFile(Sub + "/in.adf", Sub + "/new.mp3"), 2);
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
    ::umask(OldMask);
  }
  // The checks run with the test's own rights again.
  struct stat St;
  ASSERT_EQ(::stat((Sub + "/new.mp3").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0444u);
  EXPECT_EQ(ReadFile(Sub + "/new.mp3"), Xored({1, 2}));
  EXPECT_NE(Error.find("Cannot create file \"" + Sub + "/locked.mp3\""), std::string::npos) << Error;
  EXPECT_EQ(ReadFile(Sub + "/locked.mp3"), (Bytes{7, 7, 7}));
  EXPECT_EQ(ReadFile(Sub + "/open.mp3"), Xored({1, 2}));
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Sub)) Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  // Only the four expected names remain: nothing was left behind by the refused or the finished
  // conversions.
  EXPECT_EQ(Names, (std::vector<std::string>{"in.adf", "locked.mp3", "new.mp3", "open.mp3"}));
}

// A new output gets the rights a new file gets under the process's umask.
TEST_F(TonaluxTest, ANewOutputFollowsTheUmask) {
  WriteFile(Dir.File("in.adf"), {1});
  // Old is saved so the process's umask is restored after the loop.
  const mode_t Old = ::umask(022);
  // A new file starts from 0666 masked by the umask: 0666 & ~077 = 0600, & ~022 = 0644, & ~002 =
  // 0664, & ~0222 = 0444.
  const std::pair<mode_t, mode_t> Cases[] = {{077, 0600}, {022, 0644}, {002, 0664}, {0222, 0444}};
  for (const auto& [Mask, Want] : Cases) {
    SCOPED_TRACE(Mask);
    // The mask is written in decimal, so 077 gives "out63.mp3".
    const std::string Out = "out" + std::to_string(Mask) + ".mp3";
    ::umask(Mask);
    Convert("in.adf", Out);
    struct stat St;
    ASSERT_EQ(::stat(Dir.File(Out).c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, Want);
  }
  ::umask(Old);
  EXPECT_TRUE(Prompts.Messages().isEmpty());
}

TEST_F(TonaluxTest, MissingInputOrUnwritableOutputIsAnError) {
  WriteFile(Dir.File("in.adf"), {1, 2, 3});
  WriteFile(Dir.File("keep.mp3"), {7});
  Convert("in.adf", "keep.mp3");
  // A first good conversion leaves the position at 3, so the cases can show whether the bar was
  // set up again.
  ASSERT_EQ(Form->ProgressPosition(), 3);
  // keep.mp3 is rewritten to {7} so that the folder snapshot holds the original bytes.
  WriteFile(Dir.File("keep.mp3"), {7});
  const QStringList Before = DirEntries();
  struct TCase {
    std::string In, Out;
    bool BarReset;  // the input opened, so the bar was set up again
  };
  const TCase Cases[] = {
      {"nothere.adf", "x.mp3", false},
      {"", "y.mp3", false},
      {"in.adf", "missing/z.mp3", true},
      {"in.adf", "", true},
      {"in.adf", ".", true},
  };
  QStringList Shown;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.In + " -> " + C.Out);
    Prompts.Log.clear();
    Form->InputFileEd->setText(C.In.empty() ? QString() : Path(C.In));
    Form->OutputFileEd->setText(C.Out.empty() ? QString() : Path(C.Out));
    // The click handler is called directly, without the button.
    Form->OKBtnClick();
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_EQ(Prompts.Log[0].MsgKind, mtError);
    EXPECT_EQ(DirEntries(), Before);
    EXPECT_EQ(Form->ProgressPosition(), C.BarReset ? 0 : 3);
    Shown << Prompts.Messages();
  }
  // Shown[0] comes from the missing input, Shown[2] from the output in a missing folder.
  EXPECT_TRUE(Shown[0].startsWith("Cannot open file")) << Shown[0].toStdString();
  EXPECT_TRUE(Shown[2].startsWith("Cannot create file")) << Shown[2].toStdString();
  EXPECT_EQ(ReadFile(Dir.File("keep.mp3")), Bytes{7});

  // The transform alone does nothing for an absent input.
  EXPECT_EQ(ConvertAdfFile(Dir.File("nothere.adf"), Dir.File("w.mp3")), 0);
  EXPECT_FALSE(FileExists(Dir.File("w.mp3")));
}

// A disk that takes only Limit bytes: the conversion fails, no output is
// left and an existing output stays as it was.
TEST_F(TonaluxTest, AFullDiskIsAnErrorAndLeavesNoPartialFile) {
  // A 3 MiB input, well past the 1 MiB + 100 byte limit set below.
  const Bytes Adf = testutil::RandomBytes(3 << 20, 4);
  WriteFile(Dir.File("in.adf"), Adf);
  WriteFile(Dir.File("old.mp3"), {9, 9});
  const QStringList Before = DirEntries();
  struct rlimit Old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
  auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  for (const char* Out : {"new.mp3", "old.mp3"}) {
    SCOPED_TRACE(Out);
    Prompts.Log.clear();
    struct rlimit Small = Old;
    // The limit is 1,048,676 bytes. It is lowered only around Convert, so the test's own files are
    // not affected.
    Small.rlim_cur = (1 << 20) + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    Convert("in.adf", Out);
    ::setrlimit(RLIMIT_FSIZE, &Old);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_EQ(Prompts.Messages()[0], QString::fromStdString("\"" + Dir.File(Out) + "\" could not be written: " +
                                                             SystemReason(EFBIG)));
    // After the failure the bar is back at 0.
    EXPECT_EQ(Form->ProgressPosition(), 0);
    EXPECT_EQ(DirEntries(), Before);
  }
  std::signal(SIGXFSZ, OldHandler);
  // An existing output keeps its old contents when the conversion fails.
  EXPECT_EQ(ReadFile(Dir.File("old.mp3")), (Bytes{9, 9}));
  EXPECT_EQ(ReadFile(Dir.File("in.adf")), Adf);
}

// Streams that stop early, to show that a shortfall on either side raises.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t Limit) : Limit_(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    // The room left before the limit. At or past the limit, Write returns 0, which is a short
    // write.
    Count = std::min(Count, Limit_ - GetPosition());
    return Count > 0 ? TMemoryStream::Write(Buffer, std::min<int64_t>(Count, 1000)) : 0;
  }

 private:
  int64_t Limit_;
};

TEST(XorCopy, ShortReadsAndWritesAreErrors) {
  // Three whole chunks and a 5-byte tail.
  const Bytes Data = testutil::RandomBytes(3 * kAdfChunk + 5, 5);
  {
    TMemoryStream In(Data), Out;
    // The return value is the number of bytes copied.
    EXPECT_EQ(XorCopy(In, Out, static_cast<int64_t>(Data.size()), "in", "out"), int64_t(Data.size()));
    EXPECT_EQ(Out.Bytes(), Xored(Data));
  }
  {
    TMemoryStream In(Data), Out;
    try {
      // Asking for one byte more than the input holds must raise a read error naming the input.
      XorCopy(In, Out, static_cast<int64_t>(Data.size()) + 1, "in.adf", "out");
      FAIL() << "no error";
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find("\"in.adf\""), std::string::npos) << E.what();
    }
  }
  {
    // Writes come in small pieces: all of them are taken until the limit.
    TMemoryStream In(Data);
    // The copy must keep calling Write for the 1000-byte pieces until one takes nothing. Only then
    // is exactly the limit in Out.
    TShortStream Out(kAdfChunk + 12345);
    try {
      XorCopy(In, Out, static_cast<int64_t>(Data.size()), "in", "out.mp3");
      FAIL() << "no error";
    } catch (const EWriteError& E) {
      EXPECT_NE(std::string(E.what()).find("\"out.mp3\""), std::string::npos) << E.what();
    }
    EXPECT_EQ(Out.GetSize(), kAdfChunk + 12345);
  }
}

// Alt+O runs the conversion from the keyboard.
TEST_F(TonaluxTest, AltOConverts) {
  // 0x22 ^ 0x22 = 0x00 and 0x20 ^ 0x22 = 0x02.
  WriteFile(Dir.File("k.adf"), {0x22, 0x20});
  Form->InputFileEd->setText(Path("k.adf"));
  Form->OutputFileEd->setText(Path("k.mp3"));
  Form->activateWindow();
  // Key events reach only the active window, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  // Alt+O is the mnemonic from the OK button's "&OK" text.
  QTest::keyClick(Form.get(), Qt::Key_O, Qt::AltModifier);
  // The button shows itself pressed for a moment before it clicks.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->ProgressPosition() == 2; }, 5000));
  EXPECT_TRUE(Prompts.Messages().isEmpty());
  EXPECT_EQ(ReadFile(Dir.File("k.mp3")), (Bytes{0x00, 0x02}));
  EXPECT_EQ(Form->ProgressPosition(), 2);
}

TEST_F(TonaluxTest, TheForm) {
  EXPECT_EQ(Form->windowTitle(), "Tonalux");
  EXPECT_EQ(Form->size(), QSize(226, 134));
  EXPECT_EQ(Form->Label1->text(), "Input File:");
  EXPECT_EQ(Form->Label2->text(), "Output File:");
  EXPECT_EQ(Form->btn1->text(), "..");
  EXPECT_EQ(Form->btn2->text(), "..");
  EXPECT_EQ(Form->OKBtn->text(), "&OK");
  // The bar lies along the form's bottom edge and spans its full width.
  EXPECT_EQ(Form->ProgressBar->geometry().bottom(), Form->rect().bottom());
  EXPECT_EQ(Form->ProgressBar->width(), Form->width());
  EXPECT_EQ(Form->ProgressBar->value(), 0);
  // The buttons sit beside their edits.
  EXPECT_GT(Form->btn1->x(), Form->InputFileEd->geometry().right());
  EXPECT_GT(Form->btn2->x(), Form->OutputFileEd->geometry().right());
  EXPECT_LT(Form->InputFileEd->geometry().bottom(), Form->OutputFileEd->y());
  EXPECT_FALSE(Form->InputFileEd->isReadOnly());
  EXPECT_FALSE(Form->OutputFileEd->isReadOnly());
}

}  // namespace

int main(int argc, char** argv) {
  // The application must exist before any widget is made. InitGoogleTest then takes out its own
  // flags.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
