#include <QApplication>
#include <QLabel>

#include "Version.h"

// Until the main window lands, the program starts a placeholder window.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(tavrel::version::kTitle);
    QLabel placeholder(QStringLiteral("Tavrel"));
    placeholder.setWindowTitle(tavrel::version::kTitle);
    placeholder.resize(320, 120);
    placeholder.show();
    return QApplication::exec();
}
