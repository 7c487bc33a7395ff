/*
 * Passes the terminal calls of a close straight to the system on Unix, and elsewhere answers as if
 * nothing were queued and every call succeeded.
 */
#include "SerialSystem.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace tavrel {

#ifdef Q_OS_UNIX
int SerialSystem::queuedOutput(int fd) {
    int count = 0;
    return ::ioctl(fd, TIOCOUTQ, &count) == 0 && count > 0 ? count : 0;
}

int SerialSystem::drainOutput(int fd) { return ::tcdrain(fd); }

// TCOFLUSH drops output alone; received bytes not yet read stay.
int SerialSystem::dropOutput(int fd) { return ::tcflush(fd, TCOFLUSH); }
#else
int SerialSystem::queuedOutput(int) { return 0; }
int SerialSystem::drainOutput(int) { return 0; }
int SerialSystem::dropOutput(int) { return 0; }
#endif

SerialSystem& SerialSystem::standard() {
    static SerialSystem system;
    return system;
}

}  // namespace tavrel
