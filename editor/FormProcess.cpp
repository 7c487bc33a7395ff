#include "FormProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QShowEvent>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "MessageBox.h"
#include "PortDiagnosis.h"
#include "PortFaultText.h"
#include "PortMapping.h"
#include "SerialCommControl.h"
#include "TextFit.h"
#include "TransferGlobals.h"
#include "TuneLayout.h"
#include "Twips.h"
#include "WindowPlacement.h"
#include "WindowReport.h"

namespace tavrel {

FormProcess::FormProcess(QWidget* owner, TransferTiming timing)
    : FormProcess(std::make_unique<SerialCommControl>(SerialCommControl::OpenPurpose::Transfer,
                                                      WindowPortNaming),
                  owner, std::move(timing)) {}

FormProcess::FormProcess(std::unique_ptr<CommControl> port, QWidget* owner,
                         TransferTiming timing)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ProgressBar1(new ProgressBar(this)),
      LabelProcess(new QLabel(this)),
      MSComm1_(std::move(port)),
      timing_(std::move(timing)) {
    setObjectName(QStringLiteral("FormProcess"));
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(twips(4680), twips(1680));
    setSizeGripEnabled(false);
    centreOverOwnerWhenShown(*this);

    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twipsRect(240, 360, 4215, 615));
    ProgressBar1->setMin(0.0F);
    ProgressBar1->setMax(1.0F);

    LabelProcess->setObjectName(QStringLiteral("LabelProcess"));
    LabelProcess->setGeometry(twipsRect(1440, 1200, 1335, 255));
    LabelProcess->setText(progressText(0));
    // Shrunk with the main window, and the label's widest text, at the end of a run, whole.
    scaleFontWithLayout(*this);
    shrinkFontToFit(*this, {{LabelProcess, progressText(100)}});

    events_.started = [this] { ProgressBar1->setValue(0.0F); };
    events_.portOpened = [this] { setWindowTitle(captionFor(run_->readMode())); };
    events_.progress = [this](double fraction) {
        ProgressBar1->setValue(static_cast<float>(fraction));
        LabelProcess->setText(progressText(TransferRun::progressPercent(fraction)));
    };
    events_.retryPrompt = [this](const LinkFailure& failure) { return retryPrompt(failure); };
    events_.portError = [this](const CommError& error) { portError(error); };
    events_.closeWindow = [this] { done(QDialog::Accepted); };
    // Each attempt counts its frames afresh; what the radio holds is the most any sent.
    events_.attemptStarted = [this](int) {
        mostFramesSent_ = std::max(mostFramesSent_, run_->protocol().blocksSent());
    };
    events_.finished = [this](RunOutcome outcome) {
        if (!outcome_) {
            outcome_ = outcome;
        }
    };
}

int FormProcess::framesSent() const {
    return run_ ? std::max(mostFramesSent_, run_->protocol().blocksSent()) : 0;
}

QString FormProcess::stopNote(const QString& signalName) const {
    if (!run_ || !run_->loaded() || run_->unloaded() || run_->succeeded()) {
        return {};
    }
    if (run_->readMode()) {
        return QStringLiteral("tavrel: read interrupted by %1; a read changes nothing in the radio")
            .arg(signalName);
    }
    const int frames = framesSent();
    const int total = layout::kTuneBlockLength / layout::kBlockLength;
    if (frames == 0) {
        return QStringLiteral(
                   "tavrel: write interrupted by %1: 0 of %2 write frames went out; the radio "
                   "holds what it held")
            .arg(signalName)
            .arg(total);
    }
    return QStringLiteral(
               "tavrel: write interrupted by %1: %2 of %3 write frames went out and no end byte "
               "was sent; the radio may hold part of the window's tuning and part of what it "
               "held before")
        .arg(signalName)
        .arg(frames)
        .arg(total);
}

FormProcess::~FormProcess() {
    // A window destroyed without having been closed still lets go of its port, and a loaded
    // one unloads as it would on closing.
    if (run_) {
        Form_Unload();
    }
    run_.reset();
}

void FormProcess::Form_Load() {
    if (run_ || closing_) {
        return;
    }
    TransferOk = false;
    runPort_ = ComPortNumber;
    run_ = std::make_unique<TransferRun>(*MSComm1_, ReadMode, runPort_, RadioData, timing_);
    run_->setEvents(events_);
    followWrittenBytes();
    run_->Form_Load();
}

namespace {

QByteArray tuneBlockOf(const TuneImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.bytes().data()) + layout::kTuneBlockStart,
                      layout::kTuneBlockLength);
}

}  // namespace

void FormProcess::followWrittenBytes() {
    if (run_->readMode()) {
        return;
    }
    // The run writes the image it was given; the frames say what of it went out, so the
    // report holds the bytes on the wire even if the image changed under the run.
    writtenBlock_ = tuneBlockOf(RadioData);
    connect(&run_->protocol(), &LinkProtocol::frameSent, this,
            [this](LinkStep step, int address, const QByteArray& frame) {
                const int offset = address - layout::kTuneBlockStart;
                if (step != LinkStep::WriteFrame || offset < 0 ||
                    offset + layout::kBlockLength > writtenBlock_.size() ||
                    frame.size() != LinkProtocol::kWriteFrameLength) {
                    return;
                }
                writtenBlock_.replace(offset, layout::kBlockLength,
                                      frame.mid(LinkProtocol::kWriteHeaderLength));
            });
}

void FormProcess::markInterrupted() {
    if (!outcome_) {
        interrupted_ = true;
    }
}

void FormProcess::reportEnd() {
    if (eventSink_ == nullptr || (!run_ && !shown_)) {
        return;  // no one to tell, or no transfer: a window never shown or loaded
    }
    using Ending = session::WindowEvent::Ending;
    session::WindowEvent event;
    const bool read = run_ ? run_->readMode() : ReadMode;
    event.kind = read ? session::WindowEvent::Kind::Read : session::WindowEvent::Kind::Write;
    event.port = run_ ? runPort_ : ComPortNumber;
    event.time = QDateTime::currentDateTimeUtc();
    event.frames = framesSent();
    if (succeeded_) {
        event.ending = Ending::Done;
    } else if (interrupted_) {
        event.ending = Ending::Interrupted;
    } else if (outcome_ == RunOutcome::Cancelled || outcome_ == RunOutcome::PortUnavailable) {
        // Both follow a box that told the technician what failed.
        event.ending = Ending::Failed;
        event.cause = shownCause_;
        event.message = shownMessage_;
    } else {
        event.ending = Ending::Cancelled;  // the close box, before the run ended
    }
    if (!read) {
        event.block = run_ ? writtenBlock_ : tuneBlockOf(RadioData);
    } else if (succeeded_) {
        event.block = tuneBlockOf(RadioData);  // the run has put the block read there
    }
    eventSink_->transferEnded(event);
}

void FormProcess::Form_Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    if (run_) {
        run_->Form_Unload();  // nothing more is sent; the port closes
    }
    // A window closed before its run began reports no success either.
    succeeded_ = run_ && run_->succeeded();
    TransferOk = succeeded_;
    reportEnd();
    ReadMode = false;
}

void FormProcess::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous() || run_) {
        return;
    }
    shown_ = true;
    // Loaded from the modal loop, once the window is up: the port-error box and the retry
    // prompt then open over it, and the close timer reaches a dialog that is already waiting.
    // The run also waits until the window has been drawn and has become the active one
    // (which redraws it and the main window beneath), or the radio's first answers would wait
    // for that drawing instead. A window that is never drawn or activated starts a little
    // later all the same.
    loadDue_ = true;
    QTimer::singleShot(kSettleWait, this, [this] { loadSoon(true); });
}

void FormProcess::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    painted_ = true;
    loadSoon(false);
}

bool FormProcess::event(QEvent* event) {
    if (event->type() == loadEventType()) {
        Form_Load();
        return true;
    }
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) {
        loadSoon(false);
    }
    return handled;
}

QEvent::Type FormProcess::loadEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void FormProcess::loadSoon(bool settled) {
    if (!loadDue_ || (!settled && (!painted_ || !isActiveWindow()))) {
        return;
    }
    loadDue_ = false;
    // Below the priority of Qt's repaint requests, so the redrawing that the activation asked
    // for comes first.
    QCoreApplication::postEvent(this, new QEvent(loadEventType()), Qt::LowEventPriority - 1);
}

void FormProcess::keyPressEvent(QKeyEvent* event) {
    // The window has no Cancel button: Esc does not end a run; the close box does.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormProcess::done(int result) {
    if (closing_) {
        return;
    }
    closing_ = true;
    Form_Unload();
    closeOpenBoxes();
    QDialog::done(result);
}

void FormProcess::closeOpenBoxes() {
    // A box of this window still waiting would keep the modal loop from returning; once the
    // window has unloaded its answer no longer matters.
    const auto boxes = findChildren<QMessageBox*>();
    for (QMessageBox* box : boxes) {
        if (box->isVisible()) {
            box->reject();
        }
    }
}

namespace {

QString hexByte(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString blockText(int address) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
}

QString stepText(const LinkFailure& failure) {
    switch (failure.step) {
        case LinkStep::AccessCode:
            return QStringLiteral("握手第一步");
        case LinkStep::SecondStep:
            return QStringLiteral("握手第二步");
        case LinkStep::ThirdStep:
            return QStringLiteral("握手第三步");
        case LinkStep::ReadRequest:
            return QStringLiteral("读取 %1 块").arg(blockText(failure.address));
        case LinkStep::BlockAcknowledge:
            return QStringLiteral("确认 %1 块").arg(blockText(failure.address));
        case LinkStep::WriteFrame:
            return QStringLiteral("写入 %1 块").arg(blockText(failure.address));
        case LinkStep::EndByte:
            return QStringLiteral("结束字节");
    }
    return {};
}

}  // namespace

QString FormProcess::captionFor(bool readMode) {
    return readMode ? QStringLiteral("从对讲机读取数据") : QStringLiteral("往对讲机写入数据");
}

QString FormProcess::progressText(int percent) {
    return QStringLiteral("完成进度:") + QString::number(percent) + QLatin1Char('%');
}

QString FormProcess::promptDetail(const LinkFailure& failure) {
    switch (failure.cause()) {
        case LinkFailure::Cause::NoEcho:
            return QStringLiteral(
                "没有收到任何回波：请检查端口和连接线（是否选错端口，连接线是否插好）。");
        case LinkFailure::Cause::EchoOnly:
            return QStringLiteral(
                "收到回波，但对讲机没有应答："
                "对讲机可能未开机、未进入编程模式，或不是本型号的对讲机。");
        case LinkFailure::Cause::PortLost: {
            // The device's state where the serial layer could tell it.
            const QString lost = QStringLiteral("端口已断开：连接线可能被拔出。");
            return failure.port.loss == PortLoss::None
                       ? lost
                       : lost + QLatin1Char('\n') + windowFaultReason(failure.port);
        }
        case LinkFailure::Cause::PortShared:
            return QStringLiteral("没有收到正确的应答，而该端口同时在%1中打开，它可能读走了"
                                  "对讲机的应答：请关闭它后重试。")
                .arg(failure.port.alsoOpenIn.isEmpty()
                         ? QStringLiteral("另一个程序")
                         : windowProcessesText(failure.port.alsoOpenIn));
        case LinkFailure::Cause::WrongAnswer:
            break;
        case LinkFailure::Cause::PortUnavailable:
        case LinkFailure::Cause::None:
            return {};
    }
    const QString step = stepText(failure);
    switch (failure.mismatch()) {
        case LinkFailure::Mismatch::OtherBlock:
            return QStringLiteral("对讲机应答错误（%1）：应为 %2 块的数据，收到 %3 块的数据。")
                .arg(step, blockText(failure.address), blockText(failure.namedAddress));
        case LinkFailure::Mismatch::WrongByte:
            return QStringLiteral("对讲机应答错误（%1）：应为 %2，收到 %3。")
                .arg(step, hexByte(failure.expected), hexByte(*failure.examined));
        case LinkFailure::Mismatch::Short:
        case LinkFailure::Mismatch::None:
            break;
    }
    return QStringLiteral("对讲机应答不完整（%1）：应为 %2 字节，收到 %3 字节。")
        .arg(step)
        .arg(failure.awaited)
        .arg(failure.receivedCount());
}

namespace {

QString shownText(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
}

}  // namespace

PromptAnswer FormProcess::retryPrompt(const LinkFailure& failure) {
    const QString text = QStringLiteral("检测连接！重试或取消？");
    const QString detail = promptDetail(failure);
    shownCause_ = failure.cause();
    shownMessage_ = shownText(text, detail);
    const MsgResult answer = MsgBox(this, text, MsgButtons::RetryCancel, MsgIcon::Error, detail);
    return answer == MsgResult::Retry ? PromptAnswer::Retry : PromptAnswer::Cancel;
}

void FormProcess::portError(const CommError& error) {
    // Which device the port number stands for, why it cannot be used, and what to do.
    const PortFault& fault = error.fault();
    QString where = QStringLiteral("无法打开端口 ") + portName(MSComm1_->CommPort());
    if (!fault.device.isEmpty()) {
        where += QStringLiteral(" (") + fault.device + QLatin1Char(')');
    }
    QStringList lines{where};
    for (const QString& line : {windowFaultReason(fault), windowFaultAdvice(fault)}) {
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    const QString text = QStringLiteral("请重新选择端口！");
    const QString detail = lines.join(QLatin1Char('\n'));
    shownCause_ = LinkFailure::Cause::PortUnavailable;
    shownMessage_ = shownText(text, detail);
    MsgBox(this, text, MsgButtons::Ok, MsgIcon::Error, detail);
}

}  // namespace tavrel
