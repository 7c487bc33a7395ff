#include "FormComPort.h"

// Placeholder until the port dialog lands.
#include <QTimer>

namespace tavrel {

FormComPort::FormComPort(QWidget* owner) : QDialog(owner) {
    QTimer::singleShot(0, this, &QDialog::reject);
}
FormComPort::~FormComPort() = default;

}  // namespace tavrel
