// tavrel-virtual-radio: a radio of our own on a pseudo-terminal, for trying Tavrel without
// hardware. It prints the path of its device to stdout and answers until Ctrl+C or SIGTERM.

#include <pthread.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "FactoryDefaults.h"
#include "PortMapping.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace {

// Turns the command line into settings, starts a VirtualRadio, loads its memory and then parks the
// main thread in sigwait while the radio's own thread does the answering. The order matters: the
// memory is loaded and the link made before the path is printed, so whoever reads that path finds
// the radio ready. Standard output carries only the path or the help, and messages go to standard
// error. The status is 2 for a bad command line, 1 when setup fails, and 0 after help or a stop
// signal.
constexpr char kUsage[] =
    "usage: tavrel-virtual-radio [--paced] [--fill BYTE] [--link PATH]\n"
    "\n"
    "Starts a virtual radio on a pseudo-terminal and prints the path to give as PORT, a\n"
    "link to its device in a directory of its own (such as\n"
    "/tmp/tavrel-radio-k33Bu0/ttyRADIO7075x0), on standard output; then answers Tavrel's\n"
    "reads and writes until Ctrl+C or SIGTERM, and on standard error says where it runs\n"
    "and, at the end, how many handshakes and sessions it served. Its tuning block holds\n"
    "the factory defaults unless --fill is given.\n"
    "\n"
    "  --paced      deliver bytes at the line rate of 19200 baud (1920 bytes a second)\n"
    "  --fill BYTE  fill the tuning block 0x0700..0x07FF with BYTE (0..255, or 0x00..0xFF)\n"
    "  --link PATH  also make PATH a symbolic link to the device while the radio runs. A\n"
    "               link in /dev lets a port number reach it, for example --link\n"
    "               /dev/ttyUSB31 for COM64 (needs the right to write to /dev); any other\n"
    "               link, such as ~/radio, serves tavrel-cli --port. An existing PATH is\n"
    "               left alone.\n";

// Hands status back so that a caller can print and leave in one statement; 0 also selects standard
// output, since the text was then asked for.
int usage(int status) {
    std::FILE* stream = status == 0 ? stdout : stderr;
    std::fputs(kUsage, stream);
    std::fprintf(stream, "\nPorts: %s.\n", tavrel::portMappingSummary().toLocal8Bit().constData());
    return status;
}

// Base 0 lets strtol choose the base from the prefix: "255" and "0xFF" both give 255, while "010"
// is octal and gives 8. On false, value is left untouched.
bool parseByte(const char* text, std::uint8_t* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 0);
    // Empty text leaves end at text, "12x" leaves it at the x, and a number too big for long sets
    // errno, which is why errno is cleared first. "0x100" parses but is 256, so the range check
    // refuses it.
    if (errno != 0 || end == text || *end != '\0' || parsed < 0 || parsed > 255) {
        return false;
    }
    *value = static_cast<std::uint8_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool paced = false;
    bool fill = false;
    std::uint8_t fillByte = 0;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--paced") {
            paced = true;
        } else if (arg == "--fill" && i + 1 < argc) {
            if (!parseByte(argv[++i], &fillByte)) {
                std::fprintf(stderr, "tavrel-virtual-radio: --fill needs a byte, not %s\n",
                             argv[i]);
                return 2;
            }
            fill = true;
        } else if (arg == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            return usage(0);
        } else if (arg == "--fill" || arg == "--link") {
            // Reached only when the option is the last argument, because the branches above take
            // it whenever something follows.
            std::fprintf(stderr, "tavrel-virtual-radio: %s is given without its %s\n\n",
                         arg.c_str(), arg == "--fill" ? "BYTE" : "PATH");
            return usage(2);
        } else {
            std::fprintf(stderr, "tavrel-virtual-radio: unknown %s \"%s\"\n\n",
                         arg.rfind('-', 0) == 0 ? "option" : "argument", arg.c_str());
            return usage(2);
        }
    }

    // Block the stop signals before the radio's thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // With SIGHUP in the set, closing the terminal window also ends in the orderly way, link
    // removed and counts printed.
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        tavrel::test::VirtualRadio radio(paced);
        tavrel::TuneImage memory;
        tavrel::writeFactoryDefaults(memory);
        if (fill) {
            // The end address is exclusive. Only the tuning block is overwritten; the rest of the
            // image stays as prepared above.
            for (int a = tavrel::layout::kTuneBlockStart; a < tavrel::layout::kTuneBlockEnd; ++a) {
                memory.set(a, fillByte);
            }
        }
        radio.setMemoryImage(memory);

        // Under sudo (needed for a link in /dev), the terminal goes to the user who asked, so
        // that the program, started without sudo, may open it.
        if (const char* sudoUid = std::getenv("SUDO_UID"); sudoUid != nullptr) {
            const auto uid = static_cast<uid_t>(std::strtoul(sudoUid, nullptr, 10));
            if (::chown(radio.terminalPath().toLocal8Bit().constData(), uid,
                        static_cast<gid_t>(-1)) != 0) {
                // A failed chown is only reported, and the radio still runs for whoever may open
                // the terminal.
                std::fprintf(stderr,
                             "tavrel-virtual-radio: cannot hand the terminal to uid %s: %s\n",
                             sudoUid, std::strerror(errno));
            }
        }

        const QByteArray device = radio.devicePath().toLocal8Bit();
        bool linked = false;
        if (!link.empty()) {
            // symlink fails when the path already exists, so nothing is replaced.
            if (::symlink(device.constData(), link.c_str()) != 0) {
                std::fprintf(stderr, "tavrel-virtual-radio: cannot link %s: %s\n", link.c_str(),
                             std::strerror(errno));
                return 1;
            }
            linked = true;
        }
        std::printf("%s\n", device.constData());
        // Standard output into a pipe is fully buffered; without the flush a script would wait for
        // the path while this thread sleeps in sigwait.
        std::fflush(stdout);
        std::fprintf(stderr, "virtual radio on %s%s%s; Ctrl+C ends it\n", device.constData(),
                     linked ? ", linked from " : "", linked ? link.c_str() : "");

        int received = 0;
        sigwait(&stopSignals, &received);

        // Removes the link only if this run made it.
        if (linked) {
            ::unlink(link.c_str());
        }
        // Handshakes can outnumber sessions, since a run broken off before its end byte adds only
        // to the first count.
        std::fprintf(stderr, "virtual radio: %d handshakes, %d completed sessions\n",
                     radio.handshakeCount(), radio.endCount());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavrel-virtual-radio: %s\n", error.what());
        return 1;
    }
    return 0;
}
