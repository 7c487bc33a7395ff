#include "BenchIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <QSysInfo>
#include <QtGlobal>
#include <vector>

namespace tavrel::records {

QString loginName() {
    // The account of the process, not $USER, which a shell under sudo or su may leave behind.
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QString::number(::geteuid()) : user;
}

QString hostName() { return QSysInfo::machineHostName(); }

}  // namespace tavrel::records
