/*
 * Turns the typed result of a radio operation into the JSON object a program reads.
 * radioReportJson() builds the outer object and takes two of its values from the other functions
 * here: outcomeJson() for how the operation ended, writeFramesSent() for how much went out. The
 * functions only read the outcome and keep no state, so they can be called in any order.
 */
#include "OutcomeJson.h"

#include <QJsonArray>

#include "BlockCompare.h"
#include "ConsoleReport.h"
#include "Recorder.h"
#include "TuneLayout.h"

namespace tavrel::cli {

namespace {

// An empty text becomes null rather than "", so a reader can tell a missing value without the key
// disappearing.
QJsonValue orNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// By grows; the empty text after the switch only serves a value outside the enum.
QString refusedByWord(bench::Refused::By by) {
    switch (by) {
        case bench::Refused::By::Checks:
            return QStringLiteral("checks");
        case bench::Refused::By::Limits:
            return QStringLiteral("limits");
        case bench::Refused::By::Calibration:
            return QStringLiteral("calibration");
    }
    return {};
}

// Overloaded lambdas for std::visit.
template <class... Ts>
struct Cases : Ts... {
    using Ts::operator()...;
};

}  // namespace

// A finished operation gives the kind alone: failure and message are present only when it did not
// go through.
QJsonObject outcomeJson(const bench::Outcome& outcome, const QString& told) {
    if (outcome.done()) {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("done")}};
    }
    QJsonObject json{{QStringLiteral("failure"), bench::failureWord(outcome.end)},
                     {QStringLiteral("message"), told.trimmed()}};
    // Each lambda adds the keys of its own case and returns the kind. The exact types win over the
    // generic lambda at the end, which takes every other alternative, so one added to the variant
    // is reported as "failed" until it gets its own case.
    const QString kind = std::visit(
        Cases{[&](const bench::Refused& refused) {
                  json.insert(QStringLiteral("by"), refusedByWord(refused.by));
                  json.insert(QStringLiteral("findings"),
                              QJsonArray::fromStringList(refused.findings));
                  return QStringLiteral("refused");
              },
              [&](const bench::Mismatch& mismatch) {
                  // The order matters: the expected block supplies the side labelled written, the
                  // found one the side labelled radio.
                  json.insert(QStringLiteral("differences"),
                              changesJson(blockChanges(mismatch.expected, mismatch.found),
                                          QStringLiteral("written"), QStringLiteral("radio")));
                  return QStringLiteral("mismatch");
              },
              [&](const bench::Stopped& stopped) {
                  json.insert(QStringLiteral("phase"), bench::phaseName(stopped.phase()));
                  json.insert(QStringLiteral("frames"), stopped.frames());
                  return QStringLiteral("interrupted");
              },
              [](const auto&) { return QStringLiteral("failed"); }},
        outcome.end);
    json.insert(QStringLiteral("kind"), kind);
    return json;
}

int writeFramesSent(const bench::Outcome& outcome) {
    const bench::TransferResult* transfer = nullptr;
    if (const auto* failed = std::get_if<bench::TransferFailed>(&outcome.end)) {
        transfer = &failed->transfer;
    } else if (const auto* stopped = std::get_if<bench::Stopped>(&outcome.end)) {
        transfer = &stopped->transfer;
    }
    // The transfer's own count is used only if it ended in the write phase: stopped there after 7
    // frames gives 7. If it ended in another phase, the count belongs to that phase, and the
    // written flag decides between the full number of frames and 0.
    if (transfer != nullptr && transfer->phase == bench::TransferPhase::Write) {
        return transfer->framesSent;
    }
    return outcome.written ? layout::kTuneBlockLength / layout::kBlockLength : 0;
}

QJsonObject radioReportJson(const bench::Outcome& outcome, const QString& told,
                            const RadioReportFacts& facts) {
    QJsonObject json{
        {QStringLiteral("command"), bench::operationName(outcome.operation)},
        {QStringLiteral("port"), facts.typedPort},
        {QStringLiteral("device"), facts.device},
        {QStringLiteral("file"),
         facts.file.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(nameValue(facts.file))},
        {QStringLiteral("unit"), orNull(facts.unit)},
        {QStringLiteral("outcome"), outcomeJson(outcome, told)},
        {QStringLiteral("record"), outcome.record},
        {QStringLiteral("framesSent"), writeFramesSent(outcome)},
    };
    // A read has neither key, while the other operations have both, null when there was no backup.
    if (outcome.operation != bench::Operation::Read) {
        json.insert(QStringLiteral("backup"), outcome.backup.isEmpty()
                                                  ? QJsonValue(QJsonValue::Null)
                                                  : QJsonValue(nameValue(outcome.backup)));
        json.insert(QStringLiteral("restoreCommand"), orNull(facts.restoreCommand));
    }
    return json;
}

}  // namespace tavrel::cli
