// Appends records to a records database in a loop, as one bench's commands would, for the
// tests that run several programs against one database or kill one in the middle.
// Usage: tavrel-records-appender URL UNIT COUNT   (COUNT 0: until killed)

#include <QCoreApplication>
#include <QTextStream>

#include "RecordStore.h"
#include "RecordsTestSupport.h"

using namespace tavrel::records;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 4) {
        err << "usage: tavrel-records-appender URL UNIT COUNT\n";
        return 2;
    }
    RecordsResult<RecordsLocation> location = parseRecordsLocation(arguments[1]);
    if (!location.ok()) {
        err << location.error().message << '\n';
        return 1;
    }
    RecordsResult<std::unique_ptr<RecordStore>> store = RecordStore::open(location.value());
    if (!store.ok()) {
        err << store.error().message << '\n';
        return 1;
    }
    const QString unit = arguments[2];
    const int count = arguments[3].toInt();
    for (int i = 0; count == 0 || i < count; ++i) {
        RecordsResult<UnitRecord> stored =
            store.value()->append(tavrel::test::sampleRecord(unit, i));
        if (!stored.ok()) {
            err << stored.error().message << '\n';
            return 1;
        }
    }
    return 0;
}
