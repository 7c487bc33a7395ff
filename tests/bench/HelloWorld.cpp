// The benchmark's yardstick for start-up and memory: the smallest Qt Widgets program that
// shows Chinese text, one label in a window.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("你好，世界"));
    label.show();
    return QApplication::exec();
}
