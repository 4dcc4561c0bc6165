/*
 * After argv[2] seconds (default 2), saves a grab of the primary screen to argv[1]; exits 0, 1 if
 * saving fails, 2 without arguments.
 */
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 2) return 2;
  double Wait = argc > 2 ? atof(argv[2]) : 2.0;
  QThread::msleep(static_cast<unsigned long>(Wait * 1000));
  QPixmap Shot = QGuiApplication::primaryScreen()->grabWindow(0);
  return Shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
