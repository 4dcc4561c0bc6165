#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  QMainWindow W;
  W.setWindowTitle("tonalux");
  W.show();
  return App.exec();
}
