#include <QApplication>

#include "ChineseFonts.h"
#include "FormMain.h"
#include "Version.h"
#include "WindowIcon.h"

// The program is its main window: closing it ends the run, and nothing is kept.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tavrel::version::kTitle));
    QApplication::setWindowIcon(tavrel::tavrelWindowIcon());
    tavrel::installChineseFontFallbacks();

    tavrel::FormMain form;
    form.show();
    form.activateWindow();
    return QApplication::exec();
}
