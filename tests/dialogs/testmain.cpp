// The GUI tests run inside one application object with the program's catch
// point. The desktop's file-type store is a private folder for the run: no
// test ever writes into the user's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "catchpoint.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir DataHome;
  if (!DataHome.isValid()) return 2;
  qputenv("XDG_DATA_HOME", DataHome.path().toLocal8Bit());
  TApplication App(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Delvane"));
  return RUN_ALL_TESTS();
}
