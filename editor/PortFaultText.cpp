/*
 * Words a PortFault for the window in Chinese: one function gives the cause, another the remedy,
 * and both name processes through the same helpers. The cause is picked by caseOf() and the remedy
 * by the fault's own advice value, so the two switches are independent and a new case or advice
 * needs its text in its own switch. No state is kept here, and which fields of the fault are read
 * depends on the branch taken.
 */
#include "PortFaultText.h"

#include <QStringList>

#include "PortDiagnosis.h"
#include "PortFaultCase.h"

namespace tavrel {

namespace {

// A process with an empty name is told by its pid alone, so no empty brackets appear. The name is
// filled in after the pid, so a "%1" inside a name is not taken for a place marker.
QString processText(const ProcessRef& process) {
    return process.name.isEmpty()
               ? QStringLiteral("进程 %1").arg(process.pid)
               : QStringLiteral("进程 %1（%2）").arg(process.pid).arg(process.name);
}

// The reason for each case; the alsoOpenIn line is added apart.
QString caseReason(const PortFault& fault) {
    const PortHolder& holder = fault.holder;
    // A pid of 0 or less means the holder is not known, and the sentence then speaks of "another
    // program". The stale lock case below uses the bare pid instead, as that process has already
    // exited.
    const QString holderName =
        holder.process.pid > 0 ? processText(holder.process) : QStringLiteral("另一个程序");
    switch (caseOf(fault)) {
        case PortFaultCase::Absent:
            return QStringLiteral("设备 %1 不存在。").arg(fault.device);
        case PortFaultCase::NoHardware:
            return QStringLiteral("设备 %1 没有硬件应答。").arg(fault.device);
        case PortFaultCase::BusyByLockFile:
            return QStringLiteral("端口正被%1占用（锁文件 %2）。").arg(holderName, holder.lockFile);
        case PortFaultCase::BusyByStaleLock:
            return QStringLiteral("进程 %1 已退出，但它留下的锁文件 %2 当前用户无权删除。")
                .arg(holder.process.pid)
                .arg(holder.lockFile);
        case PortFaultCase::BusyByFlock:
            return QStringLiteral("端口正被%1占用（设备锁 flock）。").arg(holderName);
        case PortFaultCase::BusyExclusive:
            return QStringLiteral("端口正被%1以独占方式占用。").arg(holderName);
        case PortFaultCase::BusyUnknown:
            return QStringLiteral("端口正被另一个程序占用。");
        case PortFaultCase::RefusedUnknown:
            return QStringLiteral("没有打开 %1 的权限。").arg(fault.device);
        case PortFaultCase::RefusedOwnerOnly:
            return QStringLiteral("没有打开 %1 的权限：只有其所有者 %2 可以打开它。")
                .arg(fault.device, fault.access.owner);
        case PortFaultCase::RefusedGroupRoot:
            return QStringLiteral("没有打开 %1 的权限：只有 %2 和 root 组的成员可以打开它。")
                .arg(fault.device, fault.access.owner);
        case PortFaultCase::RefusedGroup:
            return QStringLiteral("没有打开 %1 的权限：该设备属于组 %2。")
                .arg(fault.device, fault.access.group);
        case PortFaultCase::LostRemoved:
            return QStringLiteral("设备 %1 已被移除。").arg(fault.device);
        case PortFaultCase::LostHungUp:
            return QStringLiteral("设备 %1 已挂断（线路另一端已关闭）。").arg(fault.device);
        case PortFaultCase::LostDeviceError:
            return QStringLiteral("设备 %1 报告错误。").arg(fault.device);
        case PortFaultCase::LostStopped:
            return QStringLiteral("设备 %1 已停止工作。").arg(fault.device);
        // Leaves the switch for the system's own text. With no default label, a compiler that
        // warns about switches can point out an enumerator added without a sentence.
        case PortFaultCase::SystemText:
            break;
    }
    return fault.systemText;
}

}  // namespace

// An empty list gives an empty text, so both callers below test for that before they build a
// sentence around it.
QString windowProcessesText(const QList<ProcessRef>& processes) {
    QStringList names;
    for (const ProcessRef& process : processes) {
        names << processText(process);
    }
    return names.join(QStringLiteral("、"));
}

QString windowFaultReason(const PortFault& fault) {
    QString reason = caseReason(fault);
    // Added whatever the case was, straight after the reason and without a space, as Chinese
    // sentences need none.
    if (!fault.alsoOpenIn.isEmpty()) {
        reason +=
            QStringLiteral("同时打开该端口的还有：%1。").arg(windowProcessesText(fault.alsoOpenIn));
    }
    return reason;
}

QString windowFaultAdvice(const PortFault& fault) {
    switch (fault.advice) {
        case PortAdvice::CheckAdapter:
            return QStringLiteral("请检查编程线的适配器是否插好，或选择其他端口。");
        case PortAdvice::CloseHolder: {
            // The list may be empty when no process could be named; the advice then falls back to
            // "another program" rather than leaving a gap in the sentence.
            const QList<ProcessRef> holders = processesToClose(fault);
            return QStringLiteral("请关闭%1（或其窗口）后重试。")
                .arg(holders.isEmpty() ? QStringLiteral("另一个程序")
                                       : windowProcessesText(holders));
        }
        case PortAdvice::RemoveStaleLock:
            // Without sudo on the system the command is given bare, to be run as root; otherwise
            // it carries the sudo prefix itself.
            if (fault.sudoMissing) {
                return QStringLiteral("请以 root 身份运行以下命令删除该锁文件，然后重试：\nrm %1")
                    .arg(fault.holder.lockFile);
            }
            return QStringLiteral("请运行以下命令删除该锁文件，然后重试：\nsudo rm %1")
                .arg(fault.holder.lockFile);
        case PortAdvice::JoinGroup:
            // In a root shell $USER need not be the technician, so the name is written out there.
            // With sudo, the technician's own shell expands $USER before sudo runs, so it can stay
            // in the command. The group fills both "%1" places from one argument.
            if (fault.sudoMissing) {
                return QStringLiteral(
                           "组 %1 的成员可以使用该端口：以 root 身份运行 \"usermod -aG %1 "
                           "%2\"，然后注销并重新登录。")
                    .arg(fault.access.group, fault.userName);
            }
            return QStringLiteral(
                       "组 %1 的成员可以使用该端口：运行 \"sudo usermod -aG %1 "
                       "$USER\"，然后注销并重新登录。")
                .arg(fault.access.group);
        // A session gets its groups at login, so a membership added later has no effect until the
        // next one.
        case PortAdvice::LogInAgain:
            return QStringLiteral("您已是组 %1 的成员，但本次登录早于加入该组：请注销并重新登录。")
                .arg(fault.access.group);
        case PortAdvice::InstallUdevRule:
            return QStringLiteral(
                       "加入组无济于事。Tavrel 软件包的 udev 规则（%1）允许当前登录的用户"
                       "打开 USB 编程线：请安装该软件包，然后拔下编程线再重新插上。"
                       "其他设备请联系管理员。")
                .arg(QLatin1String(kUdevRulePath));
        // Differs from the advice above in that the rule is already installed: it acts when the
        // cable is plugged in, so replugging is enough.
        case PortAdvice::ReplugCable:
            return QStringLiteral(
                       "加入组无济于事。udev 规则（%1）已安装，在插入编程线时生效："
                       "请拔下编程线再重新插上。其他设备请联系管理员。")
                .arg(QLatin1String(kUdevRulePath));
        case PortAdvice::AskAdministrator:
            return QStringLiteral("请联系管理员获取使用该设备的权限。");
        case PortAdvice::ReconnectCable:
            return QStringLiteral("连接线可能被拔出：请重新插好后重试。");
        case PortAdvice::None:
            break;
    }
    return {};
}

}  // namespace tavrel
