// tavrel_bench_program: the program started as app/main.cpp starts it, for the figures that
// need a process of their own. tavrel_bench runs it; it prints "key values" lines.
//   --startup    exits at the first paint of the main window: "paint <first> <painted>", the
//                monotonic clock in ns when the window's first paint event came and when it
//                had been handled
//   --probe N    probes COM1-COM99 N times as the port dialog does: "probe <ms>...",
//                "found <count>", "devices <names>"
//   --read       the main window reads the tuning block through the transfer window from a
//                virtual radio, then reports "vmhwm <kB>" and "maxrss <kB>"

#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "ChineseFonts.h"
#include "FormComPort.h"
#include "FormMain.h"
#include "PortMapping.h"
#include "TransferGlobals.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "Version.h"
#include "VirtualRadio.h"
#include "WindowIcon.h"

namespace {

using namespace tavrel;

// Notes the first paint event of the window, then leaves once it has been handled.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && first_ == 0) {
            first_ = bench::monotonicNs();
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::printf("paint %lld %lld\n", static_cast<long long>(first_),
                                static_cast<long long>(bench::monotonicNs()));
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::int64_t first_ = 0;
};

// The start of app/main.cpp.
void startLikeTheProgram() {
    QApplication::setApplicationName(QString::fromUtf8(version::kTitle));
    QApplication::setWindowIcon(tavrelWindowIcon());
    installChineseFontFallbacks();
}

int startup() {
    startLikeTheProgram();
    FormMain form;
    FirstPaint watch(form);
    form.show();
    form.activateWindow();
    return QApplication::exec();
}

int probe(int times) {
    std::printf("probe");
    int found = 0;
    QString devices;
    for (int i = 0; i < times; ++i) {
        FormComPort dialog;
        QElapsedTimer clock;
        clock.start();
        dialog.Form_Load();
        std::printf(" %.3f", static_cast<double>(clock.nsecsElapsed()) / 1e6);
        found = dialog.ComboComPort->count();
        devices.clear();
        for (int k = 0; k < found; ++k) {
            devices += QLatin1Char(' ') + dialog.ComboComPort->itemText(k) + QLatin1Char('(') +
                       dialog.ComboComPort->itemData(k, Qt::ToolTipRole).toString() +
                       QLatin1Char(')');
        }
    }
    std::printf("\nfound %d\ndevices%s\n", found, devices.toLocal8Bit().constData());
    return 0;
}

long statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}

int readAndMeasure() {
    startLikeTheProgram();
    test::VirtualRadio radio;  // outlives the window's port
    TuneImage memory;
    for (int address = 0; address < TuneImage::kSize; ++address) {
        memory.set(address, static_cast<std::uint8_t>(address * 3 + 1));
    }
    // A gain the refresh takes as it is: one it cannot show it would replace in the image.
    memory.set(layout::kMicTargetGain, 3);
    radio.setMemoryImage(memory);
    setPortMappingForTests(
        [device = radio.devicePath()](int n) { return n == ComPortNumber ? device : QString(); });

    FormMain form;
    form.show();
    // The success box waits for OK; any other box means the read failed.
    bool otherBox = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        if (box->text() != QStringLiteral("读取成功")) {
            otherBox = true;
        }
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
    });
    answer.start(5);

    int status = 1;
    QTimer::singleShot(0, &form, [&] {
        form.CommandRead_Click();
        bool same = true;
        for (int a = layout::kTuneBlockStart; a < layout::kTuneBlockEnd; ++a) {
            same = same && RadioData.at(a) == memory.at(a);
        }
        if (TransferOk && same && !otherBox) {
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            std::printf("read ok\nvmhwm %ld\nmaxrss %ld\nvmrss %ld\n", statusKb("VmHWM"),
                        usage.ru_maxrss, statusKb("VmRSS"));
            status = 0;
        } else {
            std::fprintf(stderr,
                         "the read did not complete (TransferOk %d, same block %d, other box %d)\n",
                         TransferOk, same, otherBox);
        }
        std::fflush(stdout);
        QCoreApplication::exit(status);
    });
    QApplication::exec();
    resetPortMappingForTests();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bench::quietOffscreenWarnings();
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--startup") {
        return startup();
    }
    if (mode == "--probe") {
        return probe(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
    }
    if (mode == "--read") {
        return readAndMeasure();
    }
    std::fprintf(stderr, "usage: tavrel_bench_program --startup | --probe N | --read\n");
    return 2;
}
