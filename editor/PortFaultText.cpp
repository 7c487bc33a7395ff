#include "PortFaultText.h"

#include <QStringList>

#include "PortDiagnosis.h"

namespace tavrel {

namespace {

using FaultKind = PortFault::Kind;
using By = PortHolder::By;

QString processText(const ProcessRef& process) {
    return process.name.isEmpty()
               ? QStringLiteral("进程 %1").arg(process.pid)
               : QStringLiteral("进程 %1（%2）").arg(process.pid).arg(process.name);
}

QString holderText(const PortHolder& holder) {
    return holder.process.pid > 0 ? processText(holder.process) : QStringLiteral("另一个程序");
}

QString busyReason(const PortFault& fault) {
    const PortHolder& holder = fault.holder;
    switch (holder.by) {
        case By::LockFile:
            if (holder.stale) {
                return QStringLiteral("进程 %1 已退出，但它留下的锁文件 %2 当前用户无权删除。")
                    .arg(holder.process.pid)
                    .arg(holder.lockFile);
            }
            return QStringLiteral("端口正被%1占用（锁文件 %2）。")
                .arg(holderText(holder), holder.lockFile);
        case By::Flock:
            return QStringLiteral("端口正被%1占用（设备锁 flock）。").arg(holderText(holder));
        case By::Exclusive:
            return QStringLiteral("端口正被%1以独占方式占用。").arg(holderText(holder));
        case By::Unknown:
        case By::Nobody:
            break;
    }
    return QStringLiteral("端口正被另一个程序占用。");
}

QString permissionReason(const PortFault& fault) {
    const DeviceAccess& access = fault.access;
    if (!access.known || access.group.isEmpty()) {
        return QStringLiteral("没有打开 %1 的权限。").arg(fault.device);
    }
    if (!access.groupMayUse && !access.othersMayUse) {
        return QStringLiteral("没有打开 %1 的权限：只有其所有者 %2 可以打开它。")
            .arg(fault.device, access.owner);
    }
    if (access.groupMayUse && access.group == QLatin1String("root")) {
        return QStringLiteral("没有打开 %1 的权限：只有 %2 和 root 组的成员可以打开它。")
            .arg(fault.device, access.owner);
    }
    return QStringLiteral("没有打开 %1 的权限：该设备属于组 %2。").arg(fault.device, access.group);
}

QString lossReason(const PortFault& fault) {
    switch (fault.loss) {
        case PortLoss::Removed:
            return QStringLiteral("设备 %1 已被移除。").arg(fault.device);
        case PortLoss::HungUp:
            return QStringLiteral("设备 %1 已挂断（线路另一端已关闭）。").arg(fault.device);
        case PortLoss::DeviceError:
            return QStringLiteral("设备 %1 报告错误。").arg(fault.device);
        case PortLoss::Stopped:
            return QStringLiteral("设备 %1 已停止工作。").arg(fault.device);
        case PortLoss::None:
            break;
    }
    return fault.systemText;
}

}  // namespace

QString windowProcessesText(const QList<ProcessRef>& processes) {
    QStringList names;
    for (const ProcessRef& process : processes) {
        names << processText(process);
    }
    return names.join(QStringLiteral("、"));
}

QString windowFaultReason(const PortFault& fault) {
    QString reason;
    switch (fault.kind) {
        case FaultKind::Absent:
            reason = fault.nodeExists ? QStringLiteral("设备 %1 没有硬件应答。").arg(fault.device)
                                      : QStringLiteral("设备 %1 不存在。").arg(fault.device);
            break;
        case FaultKind::Busy:
            reason = busyReason(fault);
            break;
        case FaultKind::NoPermission:
            reason = permissionReason(fault);
            break;
        case FaultKind::Lost:
            reason = lossReason(fault);
            break;
        case FaultKind::Setup:
        case FaultKind::None:
            reason = fault.systemText;
            break;
    }
    if (!fault.alsoOpenIn.isEmpty()) {
        reason += QStringLiteral("同时打开该端口的还有：%1。").arg(windowProcessesText(fault.alsoOpenIn));
    }
    return reason;
}

QString windowFaultAdvice(const PortFault& fault) {
    switch (fault.advice) {
        case PortAdvice::CheckAdapter:
            return QStringLiteral("请检查编程线的适配器是否插好，或选择其他端口。");
        case PortAdvice::CloseHolder: {
            const bool held = fault.kind == FaultKind::Busy;
            const QString who = held ? holderText(fault.holder) : windowProcessesText(fault.alsoOpenIn);
            return QStringLiteral("请关闭%1（或其窗口）后重试。").arg(who);
        }
        case PortAdvice::RemoveStaleLock:
            return QStringLiteral("请运行以下命令删除该锁文件，然后重试：\nsudo rm %1")
                .arg(fault.holder.lockFile);
        case PortAdvice::JoinGroup:
            return QStringLiteral(
                       "组 %1 的成员可以使用该端口：运行 \"sudo usermod -aG %1 "
                       "$USER\"，然后注销并重新登录。")
                .arg(fault.access.group);
        case PortAdvice::LogInAgain:
            return QStringLiteral(
                       "您已是组 %1 的成员，但本次登录早于加入该组：请注销并重新登录。")
                .arg(fault.access.group);
        case PortAdvice::InstallUdevRule:
            return QStringLiteral(
                       "加入组无济于事。Tavrel 软件包的 udev 规则（%1）允许当前登录的用户"
                       "打开 USB 编程线：请安装该软件包，然后拔下编程线再重新插上。"
                       "其他设备请联系管理员。")
                .arg(QLatin1String(kUdevRulePath));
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
