// One run of delv for the dialog tests: its folder, its prompts, a shell that
// only records, and its main window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <filesystem>
#include <memory>

#include "delvunit.h"
#include "scriptedprompts.h"
#include "shellopen.h"
#include "testutil.h"

inline QString Q(const std::string& S) { return QString::fromStdString(S); }

using testutil::ReadText;
using testutil::WriteText;

class DialogTest : public ::testing::Test {
 protected:
  testutil::TempDir Dir;     // the program's folder
  testutil::TempDir Data;    // the desktop's store
  TScriptedPrompts Prompts;
  TRecordingShell Shell;
  std::unique_ptr<TAppForm> F;
  QByteArray SavedDataHome;

  void SetUp() override {
    QGuiApplication::clipboard()->setText(QString());
    TAppForm::SetAppDir(Q(Dir.Path()));
    SavedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(Data.Path()));
  }
  void TearDown() override {
    F.reset();
    TAppForm::SetAppDir(QString());
    qputenv("XDG_DATA_HOME", SavedDataHome);
  }
  std::string Ini() const { return Dir.File("setting.ini"); }
  // A language file Name.lng in the program's language folder.
  void Language(const std::string& Name, const std::string& Body) {
    std::filesystem::create_directories(Dir.File("language"));
    WriteText(Dir.File("language/" + Name + ".lng"), Body);
  }
  void Start() {
    F = std::make_unique<TAppForm>();
    F->ParamStrings.clear();
    F->show();
    QApplication::processEvents();
  }
  int Messages() const { return static_cast<int>(Prompts.Messages().size()); }
  int FilePrompts() const {
    int N = 0;
    for (const auto& R : Prompts.Log) N += R.Kind == TScriptedPrompts::pkFile ? 1 : 0;
    return N;
  }
};
