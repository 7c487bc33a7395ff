/*
 * Turns an Outcome into a unit record and appends it to a record store. appendRecord() does this
 * for a finished record, with a given store or one opened for that call; a Recorder opens its
 * store ahead on a worker thread. Recorder::open() starts that work, and store() and append()
 * collect its result through opened(), waiting if need be. The record's words come from
 * failureWord() and recordOutcome(), and the USB identity is filled in apart from unitRecord().
 * The store is moved to the thread that called open(), so the Recorder's other calls belong on
 * that thread.
 */
#include "Recorder.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>

#include "BenchIdentity.h"
#include "PortInfo.h"
#include "Version.h"

namespace tavrel::bench {

using records::RecordOutcome;

namespace {

QString programVersion() {
    return QStringLiteral("%1.%2.%3")
        .arg(version::kMajor)
        .arg(version::kMinor)
        .arg(version::kRevision);
}

}  // namespace

// An empty word means that no cause was found; transferWord() relies on this to fall back to a
// coarser word.
QString causeWord(LinkFailure::Cause cause) {
    switch (cause) {
        case LinkFailure::Cause::NoEcho:
            return QStringLiteral("no echo");
        case LinkFailure::Cause::EchoOnly:
            return QStringLiteral("no answer");
        case LinkFailure::Cause::WrongAnswer:
            return QStringLiteral("wrong answer");
        case LinkFailure::Cause::PortLost:
            return QStringLiteral("port lost");
        case LinkFailure::Cause::PortUnavailable:
            return QStringLiteral("port unavailable");
        case LinkFailure::Cause::PortShared:
            return QStringLiteral("port in use");
        case LinkFailure::Cause::None:
            break;
    }
    return {};
}

namespace {

// The cause is the most exact word and goes first. Without one, a lost port gives "port" and
// anything else "radio", also when the end holds no LinkFailed and the pointer is null.
QString transferWord(const TransferResult& transfer) {
    if (const QString word = causeWord(transfer.cause()); !word.isEmpty()) {
        return word;
    }
    const auto* link = std::get_if<LinkFailed>(&transfer.end);
    return link != nullptr && link->failure.kind == LinkFailure::Kind::PortLost
               ? QStringLiteral("port")
               : QStringLiteral("radio");
}

// std::copy() checks no bounds, so RecordedBlock must have room for at least as many elements as
// TuneBlock.
records::RecordedBlock recorded(const TuneBlock& block) {
    records::RecordedBlock kept{};
    std::copy(block.begin(), block.end(), kept.begin());
    return kept;
}

std::optional<records::RecordedBlock> recorded(const std::optional<TuneBlock>& block) {
    return block ? std::optional(recorded(*block)) : std::nullopt;
}

// Overloaded lambdas for std::visit.
template <class... Ts>
struct Cases : Ts... {
    using Ts::operator()...;
};

}  // namespace

// Each kind of end has its own lambda and there is no catch-all, so a new alternative in End does
// not compile until it is given a word here.
QString failureWord(const End& end) {
    return std::visit(
        Cases{[](const Done&) { return QString(); },
              [](const Refused&) { return QStringLiteral("refused"); },
              [](const TransferFailed& failed) { return transferWord(failed.transfer); },
              [](const Stopped& stopped) { return phaseName(stopped.phase()); },
              [](const Mismatch&) { return QStringLiteral("mismatch"); },
              [](const FileFailed&) { return QStringLiteral("file"); },
              [](const RequestFailed&) { return QStringLiteral("usage"); },
              [](const RecordsFailed& failed) {
                  // A tampered record shares the word "mismatch" with a block that differs, so the
                  // word alone does not tell the two apart.
                  switch (failed.error.kind) {
                      case records::RecordsError::Kind::NoStore:
                          return QStringLiteral("no records");
                      case records::RecordsError::Kind::Tampered:
                          return QStringLiteral("mismatch");
                      default:
                          return QStringLiteral("file");
                  }
              },
              [](const OutOfLimits& out) {
                  return QStringLiteral("outside the limits of %1").arg(out.limitsFile);
              },
              [](const Fault&) { return QStringLiteral("internal error"); }},
        end);
}

// The lambdas hold word and told by reference, which is sound because std::visit() calls the
// chosen one before this function returns.
RecordOutcome recordOutcome(const End& end, const QString& told) {
    const QString word = failureWord(end);
    return std::visit(
        Cases{[](const Done&) { return RecordOutcome{}; },
              [](const Refused& refused) {
                  // A refusal is kept by its findings alone; neither the failure word nor the told
                  // text goes into the record.
                  return RecordOutcome{RecordOutcome::Kind::Refused, {}, {}, refused.findings, 0};
              },
              [&](const Stopped& stopped) {
                  return RecordOutcome::interrupted(word, stopped.frames(), told);
              },
              [&](const OutOfLimits& out) {
                  // The detail is built from the failed rules and not from told: two failures "a"
                  // and "b" are kept as "a; b".
                  return RecordOutcome{RecordOutcome::Kind::Failed,
                                       word,
                                       out.failures.join(QStringLiteral("; ")),
                                       {},
                                       0};
              },
              [&](const TransferFailed&) {
                  return RecordOutcome{RecordOutcome::Kind::Failed, word, told, {}, 0};
              },
              [&](const Mismatch&) {
                  return RecordOutcome{RecordOutcome::Kind::Failed, word, told, {}, 0};
              },
              // The face's own errors come as its lines; the record keeps their words alone.
              [&](const auto&) {
                  // Takes the ends with no lambda of their own: FileFailed, RequestFailed,
                  // RecordsFailed and Fault. An exact match wins over this template, but a new
                  // alternative in End would land here without a compile error.
                  return RecordOutcome{RecordOutcome::Kind::Failed, word, told.trimmed(), {}, 0};
              }},
        end);
}

records::UnitRecord unitRecord(const Outcome& outcome, const RecordsOptions& options,
                               const RecordSource& source, const QString& told,
                               const FieldChanges& changes) {
    records::UnitRecord record;
    // The time is that of building the record, after the operation has ended, and in UTC.
    record.time = QDateTime::currentDateTimeUtc();
    record.unit = options.unit;
    record.operatorName =
        options.operatorName.isEmpty() ? records::loginName() : options.operatorName;
    record.host = benchName(options);
    record.programVersion = programVersion();
    record.command = operationName(outcome.operation);
    record.port = source.port;
    record.device = source.device;
    record.outcome = recordOutcome(outcome.end, told);
    record.blockBefore = recorded(outcome.before);
    // A write that went through and was not read back: the radio holds what it was sent, as
    // the face told ("the write went through"), unverified, as the outcome says.
    record.blockAfter = recorded(outcome.after ? outcome.after : outcome.written);
    // Must choose the same block as blockAfter above, or the changed fields would not fit the
    // blocks in the record.
    const std::optional<TuneBlock> after = outcome.after ? outcome.after : outcome.written;
    // Needs a block on both sides and a function to compare them. A plain read has a block before
    // and none after, so its record lists no changed fields.
    if (outcome.before && after && changes) {
        record.changedFields = changes(*outcome.before, *after);
    }
    return record;
}

records::RecordsResult<records::UnitRecord> appendRecord(records::RecordStore& store,
                                                         records::UnitRecord record) {
    // The identity is looked up from the record's device at the time of the append and replaces
    // what the caller put in these fields.
    const UsbIdentity usb = usbIdentityOf(record.device);
    record.usbManufacturer = usb.manufacturer;
    record.usbProduct = usb.product;
    record.usbSerialNumber = usb.serialNumber;
    return store.append(record);
}

records::RecordsResult<records::UnitRecord> appendRecord(const RecordsOptions& options,
                                                         records::UnitRecord record) {
    // Records that are switched off come back as a NoStore error, not as a success, so a caller
    // that accepts this has to look at the kind.
    if (!options.enabled) {
        return records::RecordsError{records::RecordsError::Kind::NoStore,
                                     QStringLiteral("the records are off")};
    }
    records::RecordsResult<std::unique_ptr<records::RecordStore>> opened = openRecords(options);
    if (!opened.ok()) {
        return opened.error();
    }
    // The store belongs to opened and closes when this call returns.
    return appendRecord(*opened.value(), std::move(record));
}

Recorder::Recorder(RecordsOptions options, RecordSource source, FieldChanges changes)
    : options_(std::move(options)), source_(std::move(source)), changes_(std::move(changes)) {}

// The store, whether open or still opening, was handed to this thread and closes here.
Recorder::~Recorder() = default;

std::optional<records::RecordsError> Recorder::open() {
    // No error does not prove that a store is open: with the records off this returns the same as
    // after a good start, and append() then answers with NoStore.
    if (!options_.enabled || recording()) {
        return std::nullopt;
    }
    records::RecordsResult<records::RecordsLocation> location = recordsLocation(options_);
    if (location.ok() && location->kind == records::RecordsLocation::Kind::Sqlite) {
        // A place where no file can be kept is known at once, before the radio is touched.
        if (records::RecordsError fault = records::sqliteFileFault(location->path);
            fault.failed()) {
            // Returned but not kept in openError_: a later append() on a new Recorder says that
            // the records are not open, without this reason.
            return fault;
        }
    }
    if (!location.ok()) {
        return location.error();
    }
    // Loading Qt's SQL driver, connecting and preparing the schema take milliseconds that the
    // radio's transfer can hide. The connection is made on the worker and handed back here,
    // the one thread that uses it.
    QThread* const owner = QThread::currentThread();
    // The worker gets copies of the location and the device and no pointer to the Recorder, so the
    // two threads share none of its fields. The async policy forces a real thread, where the
    // default could put the work off until get(). The future waits for the worker when it is
    // destroyed, so ending a Recorder early can block until the opening is done.
    opening_ = std::async(
        std::launch::async, [where = location.value(), owner, device = source_.device]() {
            Opened opened{records::RecordStore::open(where), usbIdentityOf(device)};
            // The hand-over has to be made from the worker, the thread the store lives on; Qt lets
            // an object be pushed to another thread but not pulled from one.
            if (opened.store.ok() && !opened.store.value()->moveToThread(owner)) {
                // Closed here, on the thread it belongs to.
                opened.store = records::RecordsError{
                    records::RecordsError::Kind::Unreachable,
                    QStringLiteral("%1: the connection could not be handed over")
                        .arg(where.describe())};
            }
            return opened;
        });
    // Waits for the worker here, which gives up the time saved but returns a failed opening before
    // the operation starts.
    if (options_.required) {
        // No radio is touched without the records.
        return opened();
    }
    // A failed opening is not known yet; it comes out at the first opened() or append().
    return std::nullopt;
}

std::optional<records::RecordsError> Recorder::opened() {
    // get() waits for the worker and leaves the future invalid, so the result is taken over once
    // and later calls return the remembered error. An exception thrown on the worker would come
    // out here.
    if (opening_.valid()) {
        Opened opened = opening_.get();
        usb_ = opened.usb;
        if (opened.store.ok()) {
            store_ = std::move(opened.store.value());
        } else {
            openError_ = opened.store.error();
        }
    }
    return openError_;
}

// Null when the opening failed or was not started; the error itself is dropped here and can be had
// from opened(). The Recorder keeps ownership of the store.
records::RecordStore* Recorder::store() {
    opened();
    return store_.get();
}

records::RecordsResult<records::UnitRecord> Recorder::append(Outcome& outcome,
                                                             const QString& told) {
    if (std::optional<records::RecordsError> failed = opened()) {
        return *failed;
    }
    // Reached when there is neither an error nor a store: open() was not called, or it had nothing
    // to start.
    if (!store_) {
        return records::RecordsError{records::RecordsError::Kind::NoStore,
                                     QStringLiteral("the records are not open")};
    }
    records::UnitRecord record = unitRecord(outcome, options_, source_, told, changes_);
    // Uses the identity the worker looked up at the opening, so it is not asked for again after
    // the transfer as appendRecord() would.
    record.usbManufacturer = usb_.manufacturer;
    record.usbProduct = usb_.product;
    record.usbSerialNumber = usb_.serialNumber;
    records::RecordsResult<records::UnitRecord> stored = store_->append(record);
    if (stored.ok()) {
        // Set after a good append alone, so a failed one leaves the outcome's number at 0, which
        // stands for no record.
        outcome.record = stored.value().number;
    }
    return stored;
}

}  // namespace tavrel::bench
