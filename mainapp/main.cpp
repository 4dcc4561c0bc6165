#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  QMainWindow W;
  W.setWindowTitle("Delvane");
  W.resize(800, 600);
  W.show();
  return App.exec();
}
