#pragma once

#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "Outcome.h"
#include "PortInfo.h"
#include "RecordStore.h"
#include "RecordsResult.h"
#include "UnitRecord.h"
#include "UnitRecords.h"

// The record every radio operation leaves: built from the operation's Outcome, appended to
// the unit records. It prints nothing; the face tells what the results say.
namespace tavrel::bench {

/** Where an operation ran, as its record names it. */
struct RecordSource {
    QString port;    // as the technician typed it
    QString device;  // the device it led to
};

/** The failure of a link as the records word it: "no echo", "no answer", "port lost", ... */
QString causeWord(LinkFailure::Cause cause);

/** The failure of an operation as the records word it: "no answer", "port lost", "file", ... */
QString failureWord(const End& end);

/**
 * How the operation ended, as the record keeps it. told is what the face said of the failure
 * (the cause column, what the technician can act on), made from the same outcome.
 */
records::RecordOutcome recordOutcome(const End& end, const QString& told);

/**
 * The fields that differ from one block to another, named and worded by the face as its
 * show and diff word them: the record keeps them as the technician reads them.
 */
using FieldChanges =
    std::function<QList<records::ChangedField>(const TuneBlock& before, const TuneBlock& after)>;

/**
 * The record of outcome by the options' unit and operator (the login name when none), on
 * source, with told as the face's words of its failure and changes the fields that differ
 * from before to after. The time is now; the USB identity of the device is looked up when it
 * is appended.
 */
records::UnitRecord unitRecord(const Outcome& outcome, const RecordsOptions& options,
                               const RecordSource& source, const QString& told,
                               const FieldChanges& changes);

/** Adds the USB identity of the record's device and appends it; the record as stored. */
records::RecordsResult<records::UnitRecord> appendRecord(records::RecordStore& store,
                                                         records::UnitRecord record);

/**
 * Opens the records of options and appends record to them, for a caller that keeps no store
 * open between its records. With records off (--no-records) nothing is appended: NoStore.
 */
records::RecordsResult<records::UnitRecord> appendRecord(const RecordsOptions& options,
                                                         records::UnitRecord record);

/**
 * One operation's records: opened while the radio is read, then the record of its outcome
 * appended once it is over. open() settles before the radio is touched what can be settled at
 * once (records off, a location where none can be kept) and starts opening the database on a
 * thread of its own, together with the look-up of the device's USB identity; only records that
 * are required are waited for there, so that no radio is touched without them. Otherwise the
 * append waits for the open, and a database that could not be reached is told then. Without
 * records (off, or a database that could not be reached and is not required) it appends
 * nothing.
 */
class Recorder {
public:
    Recorder(RecordsOptions options, RecordSource source, FieldChanges changes);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /**
     * Starts opening the records when they are on; the error when they cannot be used: at
     * once for a location where none can be kept, and, when they are required, for whatever
     * kept them from opening.
     */
    std::optional<records::RecordsError> open();

    /** Waits for the open begun by open(); the error that kept the records from opening. */
    std::optional<records::RecordsError> opened();

    const RecordsOptions& options() const { return options_; }
    /** The store once open (waiting for the open); null without records. */
    records::RecordStore* store();
    /** Records are on and have not failed to open so far. */
    bool recording() const { return store_ != nullptr || opening_.valid(); }

    /**
     * Appends the record of outcome, told as told, and gives outcome its number; without
     * records, nothing: NoStore, or why the records could not be opened.
     */
    records::RecordsResult<records::UnitRecord> append(Outcome& outcome, const QString& told);

private:
    struct Opened {
        records::RecordsResult<std::unique_ptr<records::RecordStore>> store;
        UsbIdentity usb;
    };

    RecordsOptions options_;
    RecordSource source_;
    FieldChanges changes_;
    std::future<Opened> opening_;
    std::unique_ptr<records::RecordStore> store_;
    UsbIdentity usb_;
    std::optional<records::RecordsError> openError_;
};

}  // namespace tavrel::bench
