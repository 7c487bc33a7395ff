#include "FormProcess.h"

// Placeholder until the transfer window lands: closes at once without a transfer.
#include <QTimer>

namespace tavrel {

FormProcess::FormProcess(QWidget* owner) : QDialog(owner) {
    QTimer::singleShot(0, this, &QDialog::reject);
}
FormProcess::~FormProcess() = default;

}  // namespace tavrel
