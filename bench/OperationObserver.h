#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "BlockChecks.h"
#include "BlockFile.h"
#include "CalibrationLikeness.h"
#include "Outcome.h"
#include "RadioRead.h"
#include "TransferDriver.h"
#include "UnitRecord.h"

// What every radio operation of the bench is given besides its options: the port and the
// watchers of its transfers, and the face's observer of the operation itself.
namespace tavrel::bench {

/** Where an operation reaches the radio, and what watches its transfers. */
struct RadioLink {
    RadioPort port;
    TransferWatch watch;
};

/**
 * What a face hears of an operation while it runs, to show it as it goes; every call has a
 * default that does nothing. The end is not told here: it is the operation's Outcome.
 */
class OperationObserver {
public:
    virtual ~OperationObserver() = default;
    /**
     * The radio is about to be touched for the first time: the face makes ready (its trace, its
     * hold on signals). An end stops the operation there, nothing sent.
     */
    virtual std::optional<End> touchingRadio() { return std::nullopt; }
    /** A transfer went through, but closing the port reported that its end byte may be lost. */
    virtual void closeProblem(const TransferResult& transfer) { (void)transfer; }
    /** The findings of the checks of the block to be written; the refusals are judged next. */
    virtual void checked(const std::vector<Finding>& findings) { (void)findings; }
    /** The block is outside the limits at values, and is written all the same (force). */
    virtual void outsideLimitsForced(const QStringList& values) { (void)values; }
    /** The radio's block was saved in the backup file path, before the write. */
    virtual void backupSaved(const QString& path) { (void)path; }
    /**
     * An apply made result, the radio's block with the template's fields taken (the radio's
     * flags stay unless named), before it checks it.
     */
    virtual void merged(const TuneBlock& radio, const TuneBlock& templ, const TuneBlock& result) {
        (void)radio, (void)templ, (void)result;
    }
    /** A restore found the record whose block it writes. */
    virtual void restoring(const records::UnitRecord& record) { (void)record; }
    /** A restore writes over a calibration that looks like another unit's (force). */
    virtual void calibrationForced(const CalibrationLikeness& likeness) { (void)likeness; }
};

}  // namespace tavrel::bench
