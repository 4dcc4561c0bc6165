// The GUI tests run inside one application object with the program's catch point.
#include <gtest/gtest.h>

#include "catchpoint.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TApplication App(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Delvane"));
  return RUN_ALL_TESTS();
}
