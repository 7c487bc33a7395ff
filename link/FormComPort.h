#pragma once

#include <QDialog>

namespace tavrel {

/**
 * The port dialog: lists the ports COM1..COM99 that open right now and sets ComPortNumber.
 * Show it with exec(); it probes afresh every time it is created.
 */
class FormComPort : public QDialog {
    Q_OBJECT
public:
    explicit FormComPort(QWidget* owner = nullptr);
    ~FormComPort() override;
};

}  // namespace tavrel
