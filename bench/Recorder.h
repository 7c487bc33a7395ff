#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Outcome.h"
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
 * One operation's records: opened before the radio is touched, then the record of its
 * outcome appended once it is over. Without records (off, or a database that could not be
 * reached and is not required) it appends nothing.
 */
class Recorder {
public:
    Recorder(RecordsOptions options, RecordSource source, FieldChanges changes);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /** Opens the records when they are on; the error when they cannot be used. */
    std::optional<records::RecordsError> open();

    const RecordsOptions& options() const { return options_; }
    /** The store, when open. */
    records::RecordStore* store() { return store_.get(); }
    bool recording() const { return store_ != nullptr; }

    /**
     * Appends the record of outcome, told as told, and gives outcome its number; without
     * records, nothing: NoStore.
     */
    records::RecordsResult<records::UnitRecord> append(Outcome& outcome, const QString& told);

private:
    RecordsOptions options_;
    RecordSource source_;
    FieldChanges changes_;
    std::unique_ptr<records::RecordStore> store_;
};

}  // namespace tavrel::bench
