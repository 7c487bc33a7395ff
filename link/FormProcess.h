#pragma once

#include <QDialog>

namespace tavrel {

/**
 * The transfer window: runs one read (ReadMode true) or write of the tuning block, modally.
 * Show it with exec(); when exec() returns the window has unloaded and TransferOk tells
 * whether the run ended with the end byte.
 */
class FormProcess : public QDialog {
    Q_OBJECT
public:
    explicit FormProcess(QWidget* owner = nullptr);
    ~FormProcess() override;
};

}  // namespace tavrel
