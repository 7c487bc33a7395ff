#pragma once

// Blocks with known contents and small file helpers for the command-line tests.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "BlockFile.h"
#include "RecordStore.h"
#include "RecordsLocation.h"
#include "TuneBlockBytes.h"
#include "TuneImage.h"
#include "TuneLayout.h"

namespace tavrel::cli::test {

/** A block whose every byte differs from its neighbours': any lost block shows. */
inline TuneBlock patternBlock(int seed) {
    TuneBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>((static_cast<int>(i) * 7 + seed) & 0xFF);
    }
    return block;
}

/** The same block with every byte changed. */
inline TuneBlock inverted(const TuneBlock& block) {
    TuneBlock out{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(~block[i]);
    }
    return out;
}

inline std::uint8_t& at(TuneBlock& block, int address) {
    return block[static_cast<std::size_t>(address - layout::kTuneBlockStart)];
}

/** The band limit at address (layout::kBandLow or kBandHigh) set to value MHz. */
inline void setBand(TuneBlock& block, int address, int value) {
    const encoding::BytePair bytes = tavrel::test::bandBytes(value);
    at(block, address) = bytes.first;
    at(block, address + 1) = bytes.second;
}

/**
 * A block as a technician's radio might hold it: band 435 to 470, wide sensitivity 40 + p,
 * narrow 60 + p, deviations 9, 11, 7, 3, maximum audio deviation bytes 14h 00h (5120, shown
 * as 2208), squelch 30, noise width 44, mic target gain byte 9 (no shown value), mic maximum
 * gain 50, RxAgc 18h (24, both flags), small-signal RSSI 12, PA 5, mic threshold 200.
 */
inline TuneBlock knownBlock() {
    TuneBlock block{};
    setBand(block, layout::kBandLow, 435);
    setBand(block, layout::kBandHigh, 470);
    for (int p = 1; p <= layout::kFrequencyPoints; ++p) {
        at(block, layout::gridAddress(1, p)) = static_cast<std::uint8_t>(40 + p);
        at(block, layout::gridAddress(2, p)) = static_cast<std::uint8_t>(60 + p);
    }
    at(block, layout::kTxDeviationTotal) = 9;
    at(block, layout::kTxDeviationAudio) = 11;
    at(block, layout::kTxDeviationAnalogSub) = 7;
    at(block, layout::kTxDeviationDigitalSub) = 3;
    at(block, layout::kMaxAudioDeviation) = 0x14;
    at(block, layout::kMaxAudioDeviation + 1) = 0x00;
    at(block, layout::kSquelchRssi) = 30;
    at(block, layout::kNoiseWidth) = 44;
    at(block, layout::kMicTargetGain) = 9;
    at(block, layout::kMicMaxGain) = 50;
    at(block, layout::kRxAgc) = 0x18;
    at(block, layout::kSmallSignalRssi) = 12;
    at(block, layout::kPaValue) = 5;
    at(block, layout::kMicThr) = 200;
    return block;
}

inline QByteArray toBytes(const TuneBlock& block) {
    return QByteArray(reinterpret_cast<const char*>(block.data()),
                      static_cast<qsizetype>(block.size()));
}

inline TuneImage imageWith(const TuneBlock& block) {
    TuneImage image;
    blockToImage(block, image);
    return image;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** A tuning as the unit records keep it: a done write of after over before, at time. */
inline records::UnitRecord tuningRecord(const QString& unit, const TuneBlock& before,
                                        const TuneBlock& after, const QDateTime& time) {
    records::UnitRecord record;
    record.time = time;
    record.unit = unit;
    record.operatorName = QStringLiteral("mei");
    record.host = QStringLiteral("bench-2");
    record.command = QStringLiteral("write");
    record.port = QStringLiteral("COM34");
    record.device = QStringLiteral("/dev/ttyUSB1");
    record.usbProduct = QStringLiteral("USB-Serial Cable");
    record.usbSerialNumber = QStringLiteral("A9XK2");
    records::RecordedBlock b{};
    std::copy(before.begin(), before.end(), b.begin());
    record.blockBefore = b;
    std::copy(after.begin(), after.end(), b.begin());
    record.blockAfter = b;
    return record;
}

/** Appends records to the SQLite records at path; false when any could not be stored. */
inline bool appendRecords(const QString& path, const QList<records::UnitRecord>& list) {
    auto location = records::parseRecordsLocation(path);
    if (!location.ok()) {
        return false;
    }
    auto store = records::RecordStore::open(location.value());
    if (!store.ok()) {
        return false;
    }
    for (const records::UnitRecord& record : list) {
        if (!store.value()->append(record).ok()) {
            return false;
        }
    }
    return true;
}

/** What a run of the real tavrel-cli gave. */
struct CliRun {
    int code = -1;
    QString out;
    QString err;

    /** For a failed expectation: the status and both streams. */
    std::string describe() const {
        return "exit " + std::to_string(code) + "\nstdout:\n" + out.toStdString() + "stderr:\n" +
               err.toStdString();
    }
};

/** What a test gives a run of tavrel-cli beyond its folder and its arguments. */
struct CliInput {
    /** Written to its standard input, which is then closed. */
    QByteArray standardInput = {};
    /** TAVREL_RECORDS for the run; null leaves it unset. */
    QString recordsVariable = {};
    /** Variables of the test's environment that the run goes without. */
    QStringList unset = {};
    /** Variables set for the run, by name. */
    QMap<QString, QString> variables = {};
};

#ifdef TAVREL_CLI_PATH
/**
 * Starts tavrel-cli in directory with arguments and does not wait for it to end (for a test
 * that signals or races it); finishCli() collects what it gave.
 */
inline std::unique_ptr<QProcess> startCli(const QString& directory, const QStringList& arguments,
                                          const CliInput& input = {}) {
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(directory);
    // The records of a run stay in its directory, never in the user's own data directory.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), directory + QStringLiteral("/data"));
    environment.remove(QStringLiteral("TAVREL_RECORDS"));
    if (!input.recordsVariable.isNull()) {
        environment.insert(QStringLiteral("TAVREL_RECORDS"), input.recordsVariable);
    }
    for (const QString& name : input.unset) {
        environment.remove(name);
    }
    for (auto variable = input.variables.begin(); variable != input.variables.end(); ++variable) {
        environment.insert(variable.key(), variable.value());
    }
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(TAVREL_CLI_PATH), arguments);
    if (process->waitForStarted(10000)) {
        process->write(input.standardInput);
        process->closeWriteChannel();
    }
    return process;
}

/** Waits for a started tavrel-cli to end (killing it after timeout ms) and takes its output. */
inline CliRun finishCli(QProcess& process, int timeout = 60000) {
    CliRun run;
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart) {
        run.err = QStringLiteral("tavrel-cli did not start: ") + process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeout) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("tavrel-cli did not end");
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

/** Runs tavrel-cli in directory with arguments and waits for it to end. */
inline CliRun runCli(const QString& directory, const QStringList& arguments,
                     const CliInput& input = {}) {
    return finishCli(*startCli(directory, arguments, input));
}
#endif

}  // namespace tavrel::cli::test
