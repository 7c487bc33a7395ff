#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "CommControl.h"

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;

namespace tavrel {

/**
 * The port dialog: lists the ports COM1..COM99 that open right now and sets ComPortNumber.
 * The main window shows it with exec(). Every showing probes afresh, by opening and at once
 * closing each port through the serial layer; the dialog holds no port while it waits.
 */
class FormComPort : public QDialog {
    Q_OBJECT
public:
    /** Makes the control the probe opens ports with. */
    using PortFactory = std::function<std::unique_ptr<CommControl>()>;

    /** The program's dialog: probes real serial ports through the port mapping. */
    explicit FormComPort(QWidget* owner = nullptr);
    /** The same dialog probing with controls from makePort, so tests decide which ports open. */
    explicit FormComPort(PortFactory makePort, QWidget* owner = nullptr);
    ~FormComPort() override;

    /** Sets the texts, probes the ports and preselects an entry. Runs at every showing. */
    void Form_Load();
    /** Takes the selected entry, if any, into ComPortNumber and closes. */
    void CommandOk_Click();
    /** Closes; nothing else changes. */
    void CommandCancel_Click();
    /** Esc and the close box: the same as Cancel. */
    void reject() override;

    QLabel* LabelComPort;
    QComboBox* ComboComPort;  // read-only drop-down list; each entry's tooltip is its device
    QPushButton* CommandOk;
    QPushButton* CommandCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void probePorts();

    // Makes the invisible control MSComm1 that one load probes with.
    PortFactory makePort_;
};

}  // namespace tavrel
