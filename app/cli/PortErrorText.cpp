#include "PortErrorText.h"

#include "PortDiagnosis.h"

namespace tavrel::cli {

QString describePortError(const CommError& error, const QString& portName) {
    QString text = QStringLiteral("cannot open %1").arg(portName);
    if (!error.device().isEmpty() && !portName.contains(error.device())) {
        text += QStringLiteral(" (") + error.device() + QLatin1Char(')');
    }
    if (!error.reason().isEmpty()) {
        text += QStringLiteral(": ") + error.reason();
    }
    switch (adviceFor(error)) {
        case PortAdvice::CheckAdapter:
            text += QStringLiteral(
                "\n  Check that the cable's adapter is plugged in and that PORT names it.");
            break;
        case PortAdvice::CloseOtherProgram:
            text += QStringLiteral(
                "\n  Another program holds the port; close it (or its window) and try again.");
            break;
        case PortAdvice::JoinGroup:
            text += QStringLiteral(
                        "\n  Members of group %1 may use it. Join the group with\n"
                        "    sudo usermod -aG %1 $USER\n"
                        "  then log out and log in again (the new group counts from the "
                        "next login).")
                        .arg(error.access().group);
            break;
        case PortAdvice::UdevRule:
            text += QStringLiteral(
                        "\n  Only its owner %1 may open it, so joining a group does not help. The\n"
                        "  Tavrel package's udev rule (%2) lets the user logged in at\n"
                        "  the desk open USB programming cables: install the package, then unplug\n"
                        "  the cable and plug it in again. For other devices ask the "
                        "administrator.")
                        .arg(error.access().owner, QLatin1String(kUdevRulePath));
            break;
        case PortAdvice::AskAdministrator:
            text += QStringLiteral("\n  Ask the administrator for the right to use the device.");
            break;
        case PortAdvice::None:
            break;
    }
    return text;
}

}  // namespace tavrel::cli
