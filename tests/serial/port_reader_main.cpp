// Another program reading the radio's port, for the tests of a shared port. Takes no lock file
// and no flock, as terminal programs often do not.
//   tavrel-reader hold DEVICE    opens the device once and reads whatever comes
//   tavrel-reader reopen DEVICE  opens it, reads for a moment, closes it, again and again
// Prints "ready" once it has opened the device the first time, then runs until killed.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int openDevice(const char* device) { return ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK); }

// Takes what comes within waitMs; false once the line is gone.
bool readFor(int fd, int waitMs) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, waitMs) < 0) {
        return false;
    }
    if ((watched.revents & POLLIN) != 0) {
        char taken[256];
        (void)::read(fd, taken, sizeof taken);
    }
    return (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void ready() {
    std::puts("ready");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tavrel-reader hold|reopen DEVICE\n", stderr);
        return 2;
    }
    const char* device = argv[2];
    if (std::strcmp(argv[1], "hold") == 0) {
        const int fd = openDevice(device);
        if (fd < 0) {
            std::perror(device);
            return 1;
        }
        ready();
        while (readFor(fd, 1000)) {
        }
        return 1;
    }
    if (std::strcmp(argv[1], "reopen") == 0) {
        bool told = false;
        for (;;) {
            const int fd = openDevice(device);
            if (fd >= 0) {
                if (!told) {
                    ready();
                    told = true;
                }
                readFor(fd, 3);
                ::close(fd);
            }
            ::usleep(2000);
        }
    }
    std::fputs("usage: tavrel-reader hold|reopen DEVICE\n", stderr);
    return 2;
}
