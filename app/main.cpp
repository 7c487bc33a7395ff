#include <QApplication>
#include <QStringList>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "ChineseFonts.h"
#include "FormMain.h"
#include "PortMapping.h"
#include "StopSignals.h"
#include "TransferGlobals.h"
#include "Version.h"
#include "WindowIcon.h"
#include "WindowOptions.h"
#include "WindowReport.h"
#include "WindowStop.h"

namespace {

constexpr int kUsageError = 2;

constexpr char kHelp[] =
    "Usage: tavrel [--port PORT [--report]] [--help] [--version]\n"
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
    "  --port PORT  Starts on PORT in place of COM1: COM1 to COM99, or a device path or\n"
    "               stable name (by-id/NAME) that one of them leads to.\n"
    "  --report     For tavrel-cli session: writes a line on standard output for every\n"
    "               read and write as it ends.\n"
    "  --help       Shows this help.\n"
    "  --version    Shows the version.\n"
    "\n"
    "TAVREL_PORT_DEVICES gives port numbers to other devices, such as a Bluetooth serial\n"
    "device: a comma-separated list of COMn=PATH, for example COM5=/dev/rfcomm0.\n"
    "\n"
    "Exit status: 0 when the window is closed, 2 for an option it does not take or a PORT\n"
    "that leads to no port number, 128 plus the signal's number when SIGINT or SIGTERM\n"
    "ends it.\n";

void printHelp() {
    std::fputs(kHelp, stdout);
    if (const QString mapping = tavrel::portMappingSummary(); !mapping.isEmpty()) {
        std::printf("\nPorts: %s.\n", mapping.toLocal8Bit().constData());
    }
}

}  // namespace

// The program is its main window: closing it ends the run, and nothing is kept. The command
// line is read before any window opens, so that --help, --version and a wrong --port work
// without a display.
int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QString error;
    const std::optional<tavrel::WindowOptions> options =
        tavrel::parseWindowOptions(arguments, tavrel::WindowPortNaming, error);
    if (!options) {
        std::fprintf(stderr, "tavrel: %s\nTry 'tavrel --help'.\n", error.toLocal8Bit().constData());
        return kUsageError;
    }
    switch (options->answer) {
        case tavrel::WindowOptions::Answer::Help:
            printHelp();
            return 0;
        case tavrel::WindowOptions::Answer::Version:
            std::printf("tavrel %d.%d.%d\n", tavrel::version::kMajor, tavrel::version::kMinor,
                        tavrel::version::kRevision);
            return 0;
        case tavrel::WindowOptions::Answer::Run:
            break;
    }

    std::unique_ptr<tavrel::session::LineEventSink> reports;
    if (options->report) {
        // A session that has gone away must not end the window with SIGPIPE: its next line
        // fails to write, and the sink says so once.
#ifdef SIGPIPE
        std::signal(SIGPIPE, SIG_IGN);
#endif
        reports = std::make_unique<tavrel::session::LineEventSink>(stdout);
    }

    QApplication app(argc, argv);
    // Qt has taken its own options out of argv; whatever is left must be the window's.
    QStringList left;
    for (int i = 1; i < argc; ++i) {
        left << QString::fromLocal8Bit(argv[i]);
    }
    if (const std::optional<QString> wrong = tavrel::leftoverArgumentError(left)) {
        std::fprintf(stderr, "tavrel: %s\nTry 'tavrel --help'.\n",
                     wrong->toLocal8Bit().constData());
        return kUsageError;
    }
    QApplication::setApplicationName(QString::fromUtf8(tavrel::version::kTitle));
    QApplication::setWindowIcon(tavrel::tavrelWindowIcon());
    tavrel::installChineseFontFallbacks();

    tavrel::StopSignals stop;
    tavrel::endWindowOnStop(stop);
    tavrel::FormMain form;  // its load puts the window on COM1
    if (options->port) {
        tavrel::ComPortNumber = static_cast<std::int16_t>(*options->port);
    }
    form.setEventSink(reports.get());
    form.show();
    form.activateWindow();
    return QApplication::exec();
}
