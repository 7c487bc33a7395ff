#include "FormProcess.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QShowEvent>
#include <QStringList>
#include <utility>

#include "MessageBox.h"
#include "PortDiagnosis.h"
#include "PortMapping.h"
#include "SerialCommControl.h"
#include "TransferGlobals.h"
#include "Twips.h"

namespace tavrel {

FormProcess::FormProcess(QWidget* owner)
    : FormProcess(std::make_unique<SerialCommControl>(), owner) {}

FormProcess::FormProcess(std::unique_ptr<CommControl> port, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ProgressBar1(new ProgressBar(this)),
      LabelProcess(new QLabel(this)),
      MSComm1_(std::move(port)),
      run_(std::make_unique<TransferRun>(*MSComm1_)) {
    setObjectName(QStringLiteral("FormProcess"));
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(twips(4680), twips(1680));
    setSizeGripEnabled(false);

    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twipsRect(240, 360, 4215, 615));
    ProgressBar1->setMin(0.0F);
    ProgressBar1->setMax(1.0F);

    LabelProcess->setObjectName(QStringLiteral("LabelProcess"));
    LabelProcess->setGeometry(twipsRect(1440, 1200, 1335, 255));
    LabelProcess->setText(QStringLiteral("完成进度:0%"));

    TransferViews& views = run_->views();
    views.setCaption = [this](const QString& caption) { setWindowTitle(caption); };
    views.setProgressValue = [this](float value) { ProgressBar1->setValue(value); };
    views.setProgressLabel = [this](const QString& text) { LabelProcess->setText(text); };
    views.retryPrompt = [this] { return retryPrompt(); };
    views.portError = [this](const CommError& error) { portError(error); };
    views.closeWindow = [this] { done(QDialog::Accepted); };
}

FormProcess::~FormProcess() {
    // A window destroyed without having been closed still lets go of its port, and a loaded
    // one unloads as it would on closing.
    if (run_->loaded()) {
        run_->Form_Unload();
    }
    run_.reset();
}

void FormProcess::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous() || run_->loaded()) {
        return;
    }
    // Loaded from the modal loop, once the window is up: the port-error box and the retry
    // prompt then open over it, and the close timer reaches a dialog that is already waiting.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!closing_ && !run_->loaded()) {
                run_->Form_Load();
            }
        },
        Qt::QueuedConnection);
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
    if (!run_->loaded()) {
        // Closed before its run began: the last window's success is not this one's.
        TransferOk = false;
    }
    run_->Form_Unload();  // nothing more is sent; the port closes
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

PromptAnswer FormProcess::retryPrompt() {
    const MsgResult answer = MsgBox(this, QStringLiteral("检测连接！重试或取消？"),
                                    MsgButtons::RetryCancel, MsgIcon::Error);
    return answer == MsgResult::Retry ? PromptAnswer::Retry : PromptAnswer::Cancel;
}

void FormProcess::portError(const CommError& error) {
    // Which device the port number stands for, why the system would not open it, and what
    // the technician can do about it.
    QString where = portName(MSComm1_->CommPort());
    if (!error.device().isEmpty()) {
        where += QStringLiteral(" (") + error.device() + QLatin1Char(')');
    }
    QStringList lines{where};
    if (!error.reason().isEmpty()) {
        lines << error.reason();
    }
    switch (adviceFor(error)) {
        case PortAdvice::JoinGroup:
            lines << QStringLiteral(
                         "Members of group %1 may use it: run \"sudo usermod -aG %1 $USER\", "
                         "then log out and log in again.")
                         .arg(error.access().group);
            break;
        case PortAdvice::UdevRule:
            lines << QStringLiteral(
                         "Only its owner %1 may open it. The udev rule of the Tavrel package "
                         "(%2) lets the user at the desk open USB programming cables; "
                         "unplug the cable and plug it in again.")
                         .arg(error.access().owner, QLatin1String(kUdevRulePath));
            break;
        default:
            break;
    }
    MsgBox(this, QStringLiteral("请重新选择端口！"), MsgButtons::Ok, MsgIcon::Error,
           lines.join(QLatin1Char('\n')));
}

}  // namespace tavrel
