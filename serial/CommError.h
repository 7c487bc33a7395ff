#pragma once

#include <QList>
#include <QString>
#include <stdexcept>
#include <utility>

namespace tavrel {

/**
 * Who owns a device node and who may open it, as the system told when an open failed. known
 * is false where it could not be told (no such node, or a system without owners).
 */
struct DeviceAccess {
    bool known = false;
    QString owner;              // user name, or the user id in digits
    QString group;              // group name, or the group id in digits
    bool ownerMayUse = false;   // the owner may read and write it
    bool groupMayUse = false;   // members of group may read and write it
    bool othersMayUse = false;  // everyone may read and write it
    bool userInGroup = false;   // the user's account is a member of group
    bool processInGroup = false;  // this program runs with group among its groups
};

/** A process the system names: its id and its command name (empty when it does not tell). */
struct ProcessRef {
    qint64 pid = 0;
    QString name;

    bool operator==(const ProcessRef&) const = default;
};

/** Who keeps a port to itself. */
struct PortHolder {
    enum class By {
        Nobody,
        LockFile,   // a lock file LCK..<name>
        Flock,      // an advisory flock on the device
        Exclusive,  // the device is in exclusive mode (TIOCEXCL)
        Unknown,    // the system refused the open as busy and tells no more
    };
    By by = By::Nobody;
    ProcessRef process;  // pid 0 when the system does not tell
    QString lockFile;    // By::LockFile: the file that says so
    bool stale = false;  // By::LockFile: its process has ended, the file could not be removed
};

/** How an open port went away, told from the device's state, never from a leftover errno. */
enum class PortLoss {
    None,
    Removed,      // the device node is gone (adapter unplugged)
    HungUp,       // the far end closed the line
    DeviceError,  // the device reports an error
    Stopped,      // reads or writes fail, and the device tells no more
};

/** What the technician can do about a port fault. */
enum class PortAdvice {
    None,              // nothing to add
    CheckAdapter,      // absent: plug the adapter in, or name another port
    CloseHolder,       // busy: close the program that holds it
    RemoveStaleLock,   // a dead program's lock file this user may not remove: sudo rm it
    JoinGroup,         // refused, and members of the device's group may use it
    LogInAgain,        // refused, the user joined the group after this program started
    InstallUdevRule,   // refused, the group does not help, the udev rule is not installed
    ReplugCable,       // refused, the udev rule is installed: it applies when plugged in again
    AskAdministrator,  // refused, and nothing more is known
    ReconnectCable,    // lost: plug the cable in again
};

/**
 * A fault of a serial port, as the serial layer saw it: built once where it is seen, carried
 * unchanged to the front ends, which only word it.
 */
struct PortFault {
    enum class Kind {
        None,
        Absent,        // no such device, or nothing answers behind the node
        Busy,          // another program keeps it
        NoPermission,  // this user may not open it
        Lost,          // it went away while open
        Setup,         // a setting, port number or kind of device this layer cannot use
    };

    Kind kind = Kind::None;
    QString device;
    int error = 0;            // errno as the failure left it; 0 when the system set none
    bool nodeExists = false;  // the device node was there when the fault was seen
    PortHolder holder;        // Busy: who keeps it
    QList<ProcessRef> alsoOpenIn;  // other programs that have it open, or had it lately
    bool othersOpened = false;     // another program opened it lately, named or not
    DeviceAccess access;           // NoPermission: who may open it
    PortLoss loss = PortLoss::None;
    bool udevRuleInstalled = false;  // NoPermission: the package's udev rule is in place
    PortAdvice advice = PortAdvice::None;
    // No sudo on this machine: a command for the administrator is given to run as root, for
    // userName, the user this program runs as.
    bool sudoMissing = false;
    QString userName;
    QString systemText;  // the system's own words, for a case not told apart above
};

/**
 * A failed operation of the serial layer: what failed, the device it concerned and the fault
 * as the layer saw it. reason() is the system's text, for logs; front ends word fault().
 */
class CommError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,    // no such device
        Busy,        // held by another program
        Permission,  // the user may not open it
        BadSetting,  // a settings text or port number the layer cannot use
        NotOpen,     // an operation that needs an open port
        Io,          // reading, writing or the device itself failed
    };

    CommError(Kind kind, QString device, QString reason, DeviceAccess access = {})
        : CommError(kind, faultOf(kind, std::move(device), std::move(reason), std::move(access))) {}

    CommError(Kind kind, PortFault fault)
        : std::runtime_error(fault.systemText.toStdString()), kind_(kind), fault_(std::move(fault)) {}

    Kind kind() const { return kind_; }
    const QString& device() const { return fault_.device; }
    const QString& reason() const { return fault_.systemText; }
    const PortFault& fault() const { return fault_; }
    /** Who owns the device and who may open it; looked up once, for a refused open. */
    const DeviceAccess& access() const { return fault_.access; }

private:
    static PortFault faultOf(Kind kind, QString device, QString reason, DeviceAccess access) {
        PortFault fault;
        fault.kind = faultKind(kind);
        fault.device = std::move(device);
        fault.systemText = std::move(reason);
        fault.access = std::move(access);
        return fault;
    }

    static PortFault::Kind faultKind(Kind kind) {
        switch (kind) {
            case Kind::NotFound:
                return PortFault::Kind::Absent;
            case Kind::Busy:
                return PortFault::Kind::Busy;
            case Kind::Permission:
                return PortFault::Kind::NoPermission;
            case Kind::Io:
                return PortFault::Kind::Lost;
            case Kind::BadSetting:
            case Kind::NotOpen:
                break;
        }
        return PortFault::Kind::Setup;
    }

    Kind kind_;
    PortFault fault_;
};

}  // namespace tavrel
