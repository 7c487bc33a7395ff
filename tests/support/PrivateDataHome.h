#pragma once

#include <QTemporaryDir>

namespace tavrel::test {

/**
 * Points the user's data directory at a temporary folder and forgets TAVREL_RECORDS for the
 * whole test program and every program it starts: tavrel-cli records by default, and a test
 * must never write into the real user's records. Forgets TAVREL_PORT_DEVICES too: the port
 * numbers of a test lead where the test says, whatever the PC's bench maps.
 */
class PrivateDataHome {
public:
    PrivateDataHome() {
        qputenv("XDG_DATA_HOME", folder_.path().toLocal8Bit());
        qunsetenv("TAVREL_RECORDS");
        qunsetenv("TAVREL_PORT_DEVICES");
    }

private:
    QTemporaryDir folder_;
};

}  // namespace tavrel::test
