/*
 * Answers the help and version options as plain text, or else builds the application and runs its
 * main window. The steps after the options depend on their order: the icon and the font
 * substitutions need the application object, and both are in place before the form is built. The
 * stop signals are connected before the window shows.
 */
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "ChineseFonts.h"
#include "FormMain.h"
#include "PortMapping.h"
#include "StopSignals.h"
#include "Version.h"
#include "WindowIcon.h"
#include "WindowStop.h"

namespace {

constexpr char kHelp[] =
    "Usage: tavrel [--help] [--version]\n"
    "\n"
    "Opens the Tavrel window, the bench tool for the factory tuning block of a UHF\n"
    "handheld radio: Read takes the radio's 256-byte tuning block (0x0700-0x07FF) over\n"
    "the single-wire programming cable at 19200 baud, the window shows and edits its band\n"
    "limits, sensitivities, deviations, squelch and mic gains, and Write puts it back.\n"
    "The Port button chooses the serial port, COM1 to COM99. The tuning is kept in\n"
    "memory only; nothing is saved. For backups, restores and a list of the serial ports\n"
    "with their stable names use tavrel-cli.\n"
    "\n"
    "Options:\n"
    "  --help     Shows this help.\n"
    "  --version  Shows the version.\n";

}  // namespace

// The program is its main window: closing it ends the run, and nothing is kept. Only --help
// and --version are answered, before any window opens, so that they work without a display.
int main(int argc, char* argv[]) {
    // The first option recognised decides, so "--version --help" prints only the version. Other
    // arguments are passed over here and reach QApplication.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            if (const QString mapping = tavrel::portMappingSummary(); !mapping.isEmpty()) {
                // The temporary byte array lives until printf() returns, which keeps the pointer
                // from constData() valid for the call.
                std::printf("\nPorts: %s.\n", mapping.toLocal8Bit().constData());
            }
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("tavrel %d.%d.%d\n", tavrel::version::kMajor, tavrel::version::kMinor,
                        tavrel::version::kRevision);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tavrel::version::kTitle));
    QApplication::setWindowIcon(tavrel::tavrelWindowIcon());
    tavrel::installChineseFontFallbacks();

    // Declared before the form, so it is destroyed after it and outlives the window.
    tavrel::StopSignals stop;
    tavrel::endWindowOnStop(stop);
    tavrel::FormMain form;
    form.show();
    form.activateWindow();
    // The event loop's return code becomes the exit status of the program.
    return QApplication::exec();
}
