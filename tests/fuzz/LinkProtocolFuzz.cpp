// Feeds arbitrary radio answers, in arbitrary splits and at arbitrary states, to the link
// protocol's receive handler. The oracle: no crash, no sanitizer report, and an answer only
// ever changes the 16 image bytes from the address it names itself.
#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CommControl.h"
#include "LinkOwner.h"
#include "LinkProtocol.h"
#include "TuneImage.h"

namespace {

using namespace tavrel;

class FuzzPort : public CommControl {
public:
    void setCommPort(int number) override { port_ = number; }
    int CommPort() const override { return port_; }
    void setSettings(const QString&) override {}
    void setInputMode(int) override {}
    void setRThreshold(int count) override { threshold_ = count; }
    int RThreshold() const override { return threshold_; }
    bool PortOpen() const override { return open_; }
    void setPortOpen(bool open) override { open_ = open; }
    void Output(const QByteArray& bytes) override { sent += bytes.size(); }
    QByteArray Input() override { return std::exchange(buffer, {}); }
    int CommEvent() const override { return event; }

    QByteArray buffer;
    int event = kEventReceive;
    qsizetype sent = 0;

private:
    int port_ = 1;
    int threshold_ = 0;
    bool open_ = true;
};

// Restarts on some failures, as the transfer window does, so runs reach every state.
class FuzzOwner : public LinkOwner {
public:
    void StopWatchdog() override {}
    void AwaitReply(bool) override {}
    void ShowProgress(double fraction) override {
        if (!(fraction >= 0.0 && fraction <= 1.0)) {
            std::abort();
        }
    }
    void HandshakeFailed(const LinkFailure&) override { restart(); }
    void ReplyFailed(const LinkFailure&) override { restart(); }
    void TransferDone() override { done = true; }
    void LinkFailed(const LinkFailure&) override {}

    void restart() {
        if (restartOnFailure && protocol != nullptr && depth < 4) {
            ++depth;
            protocol->BeginHandshake();
            --depth;
        }
    }

    LinkProtocol* protocol = nullptr;
    bool restartOnFailure = false;
    bool done = false;
    int depth = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    if (size < 2) {
        return 0;
    }
    const bool readMode = (data[0] & 1) != 0;
    FuzzPort port;
    FuzzOwner owner;
    TuneImage image;
    for (int i = 0; i < TuneImage::kSize; ++i) {
        image.set(i, static_cast<std::uint8_t>(i * 7));
    }
    LinkProtocol protocol(port, image, owner, readMode);
    owner.protocol = &protocol;
    owner.restartOnFailure = (data[0] & 2) != 0;
    protocol.BeginHandshake();

    // The rest is a series of chunks: a control byte (length, event kind, restart) then the
    // bytes that arrive together.
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t control = data[at++];
        const std::size_t length = std::min<std::size_t>(control & 0x1F, size - at);
        port.buffer =
            QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length));
        at += length;
        port.event = (control & 0x20) != 0 ? 1 : CommControl::kEventReceive;
        if ((control & 0xC0) == 0xC0) {
            protocol.BeginHandshake();
        }

        const TuneImage before = image;
        const bool blockAnswer = protocol.state() == LinkState::WaitBlock;
        const int echo = protocol.echoCount();
        int named = -1;
        if (blockAnswer && port.buffer.size() >= echo + 3) {
            named = static_cast<std::uint8_t>(port.buffer[echo + 1]) * 256 +
                    static_cast<std::uint8_t>(port.buffer[echo + 2]);
        }
        port.OnComm();
        for (int i = 0; i < TuneImage::kSize; ++i) {
            if (image.at(i) != before.at(i) && !(named >= 0 && i >= named && i < named + 16)) {
                std::abort();  // a byte changed that the answer did not name
            }
        }
    }
    return 0;
}
