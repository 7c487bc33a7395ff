#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "UnitRecord.h"

namespace tavrel::test {

/** A record as a bench would make it, different for every unit and index. */
inline records::UnitRecord sampleRecord(const QString& unit, int index) {
    records::UnitRecord record;
    record.unit = unit;
    record.operatorName = QStringLiteral("mei");
    record.host = QStringLiteral("bench-3");
    record.programVersion = QStringLiteral("1.0.4");
    record.command = index % 2 == 0 ? QStringLiteral("read") : QStringLiteral("write");
    record.port = QStringLiteral("COM3");
    record.device = QStringLiteral("/dev/ttyUSB0");
    record.usbManufacturer = QStringLiteral("QinHeng");
    record.usbProduct = QStringLiteral("USB Serial");
    record.usbSerialNumber = QStringLiteral("A1B2");
    records::RecordedBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i + static_cast<std::size_t>(index) * 7 +
                                             static_cast<std::size_t>(unit.size()));
    }
    record.blockBefore = block;
    if (record.command == QLatin1String("write")) {
        block[0x10] = static_cast<std::uint8_t>(block[0x10] + 1);
        record.blockAfter = block;
        record.changedFields = {{QStringLiteral("Sensitivity 1"), QStringLiteral("40"),
                                 QStringLiteral("41")}};
    }
    return record;
}

}  // namespace tavrel::test
