#include "AnswerAuditPort.h"

#include <cstdint>

#include "LinkProtocol.h"

namespace tavrel::cli {

namespace {
constexpr int kReadRequestLength = 4;
// Where the answer to a read request has its header and address, echo included.
constexpr int kAnswerHeader = kReadRequestLength;
constexpr int kAnswerEnd = kReadRequestLength + LinkProtocol::kBlockAnswerLength;

int byteAt(const QByteArray& bytes, int index) { return static_cast<std::uint8_t>(bytes[index]); }
}  // namespace

void AnswerAuditPort::Output(const QByteArray& bytes) {
    pendingRequest_ = -1;
    if (bytes == QByteArray(LinkProtocol::kAccessCode, LinkProtocol::kAccessCodeLength)) {
        ++runs_;
        misdirected_.clear();
        if (runStarted) {
            runStarted(runs_);
        }
    } else if (bytes.size() == kReadRequestLength &&
               byteAt(bytes, 0) == LinkProtocol::kReadRequest) {
        pendingRequest_ = byteAt(bytes, 1) * 256 + byteAt(bytes, 2);
    }
    ForwardingPort::Output(bytes);
}

QByteArray AnswerAuditPort::Input() {
    QByteArray bytes = ForwardingPort::Input();
    // Read exactly as the link reads it: an answer it rejects fails the run anyway.
    if (pendingRequest_ >= 0 && bytes.size() >= kAnswerEnd &&
        byteAt(bytes, kAnswerHeader) == LinkProtocol::kWriteFrame) {
        const int named = byteAt(bytes, kAnswerHeader + 1) * 256 + byteAt(bytes, kAnswerHeader + 2);
        if (named != pendingRequest_) {
            misdirected_.push_back({pendingRequest_, named});
        }
    }
    if (!bytes.isEmpty()) {
        pendingRequest_ = -1;
    }
    return bytes;
}

}  // namespace tavrel::cli
