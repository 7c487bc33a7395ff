/*
 * The benchmark's floor: the smallest client of the link that can be written, in plain C with
 * blocking reads. It sends the same frames as the program, reads each exchange's echo and
 * answer to their exact length and checks only what the program checks. No retries, no
 * watchdog, no progress: whatever time the program spends above this client's is its own.
 *
 * Usage: tavrel-reference-client DEVICE read|write [BLOCK]
 * A write sends BLOCK, a saved 256-byte tuning block, or a fixed pattern without one.
 * Exit status 0 when the run ended with the end byte, 1 otherwise.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

enum { kBlockLength = 16, kStart = 0x0700, kEnd = 0x0800 };

static int line = -1;

static int sendFrame(const unsigned char* frame, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t put = write(line, frame + done, length - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return -1;
        }
        done += (size_t)put;
    }
    return 0;
}

/* The echo of the frame just sent, then the answer: count bytes in all. */
static int receive(unsigned char* into, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = read(line, into + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return -1;
        }
        done += (size_t)got;
    }
    return 0;
}

/* Sends frame and waits for its echo plus answerLength bytes. */
static int exchange(const unsigned char* frame, size_t length, unsigned char* received,
                    size_t answerLength) {
    return sendFrame(frame, length) == 0 ? receive(received, length + answerLength) : -1;
}

static int openLine(const char* device) {
    line = open(device, O_RDWR | O_NOCTTY);
    if (line < 0) {
        perror(device);
        return -1;
    }
    struct termios settings;
    if (tcgetattr(line, &settings) != 0) {
        perror("tcgetattr");
        return -1;
    }
    cfmakeraw(&settings);
    cfsetispeed(&settings, B19200);
    cfsetospeed(&settings, B19200);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(line, TCSANOW, &settings) != 0) {
        perror("tcsetattr");
        return -1;
    }
    return tcflush(line, TCIOFLUSH);
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (strcmp(argv[2], "read") != 0 && strcmp(argv[2], "write") != 0)) {
        fprintf(stderr, "usage: %s DEVICE read|write [BLOCK]\n", argv[0]);
        return 2;
    }
    const int reading = strcmp(argv[2], "read") == 0;
    unsigned char image[0x800];
    for (int i = 0; i < (int)sizeof image; ++i) {
        image[i] = (unsigned char)(i * 13 + 5);
    }
    if (argc == 4) {
        FILE* block = fopen(argv[3], "rb");
        if (block == NULL || fread(image + kStart, 1, kEnd - kStart, block) != kEnd - kStart) {
            fprintf(stderr, "%s: not a 256-byte block\n", argv[3]);
            return 2;
        }
        fclose(block);
    }
    if (openLine(argv[1]) != 0) {
        return 1;
    }
    unsigned char in[64];
    static const unsigned char accessCode[] = {'W', 'E', 'N', 'D', 'L', 'U', 'X'};
    static const unsigned char step2[] = {0x02};
    static const unsigned char ack[] = {0x06};
    static const unsigned char end[] = {0x45};

    if (exchange(accessCode, sizeof accessCode, in, 1) != 0 || in[7] != 0x06 ||
        exchange(step2, 1, in, 8) != 0 || exchange(ack, 1, in, 1) != 0 || in[1] != 0x06) {
        fprintf(stderr, "handshake failed\n");
        return 1;
    }
    for (int address = kStart; address < kEnd; address += kBlockLength) {
        const unsigned char high = (unsigned char)(address >> 8);
        const unsigned char low = (unsigned char)(address & 0xFF);
        if (reading) {
            const unsigned char request[] = {0x52, high, low, kBlockLength};
            if (exchange(request, sizeof request, in, 20) != 0 || in[4] != 0x57) {
                fprintf(stderr, "block %04X failed\n", address);
                return 1;
            }
            const int named = in[5] * 256 + in[6];
            if (named + kBlockLength <= (int)sizeof image) {
                memcpy(image + named, in + 8, kBlockLength);
            }
            if (exchange(ack, 1, in, 1) != 0 || in[1] != 0x06) {
                fprintf(stderr, "ACK after block %04X failed\n", address);
                return 1;
            }
        } else {
            unsigned char frame[4 + kBlockLength] = {0x57, high, low, kBlockLength};
            memcpy(frame + 4, image + address, kBlockLength);
            if (exchange(frame, sizeof frame, in, 1) != 0 || in[20] != 0x06) {
                fprintf(stderr, "write of block %04X failed\n", address);
                return 1;
            }
        }
    }
    if (sendFrame(end, 1) != 0) {
        return 1;
    }
    tcdrain(line);
    close(line);
    return 0;
}
