/*
 * Checks how the text form of the line settings is read and how the control's property setters
 * treat bad values. One table feeds parseLineSettings texts that must give exact field values, the
 * other feeds it texts that must throw a CommError of kind BadSetting whose reason quotes the
 * text. The remaining tests set properties on a port that is never opened, so they need no device.
 */
#include <gtest/gtest.h>

#include "CaseNames.h"
#include "CommError.h"
#include "SerialCommControl.h"

namespace tavrel {
namespace {

struct GoodSettings {
    const char* text;
    LineSettings expected;
};

class GoodSettingsTable : public ::testing::TestWithParam<GoodSettings> {};

TEST_P(GoodSettingsTable, ParsesEveryField) {
    const GoodSettings& c = GetParam();
    EXPECT_EQ(parseLineSettings(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// Between them the rows use five parity letters, four data sizes and three stop lengths. Lower
// case and spaces around a field are accepted: " 4800 , s , 8 , 2 " gives 4800 baud, space parity,
// 8 data bits and two stop bits.
INSTANTIATE_TEST_SUITE_P(
    Texts, GoodSettingsTable,
    ::testing::Values(
        GoodSettings{"19200,N,8,1",
                     {19200, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop}},
        GoodSettings{"9600,E,7,2",
                     {9600, QSerialPort::EvenParity, QSerialPort::Data7, QSerialPort::TwoStop}},
        GoodSettings{
            "1200,o,5,1.5",
            {1200, QSerialPort::OddParity, QSerialPort::Data5, QSerialPort::OneAndHalfStop}},
        GoodSettings{"115200,M,6,1",
                     {115200, QSerialPort::MarkParity, QSerialPort::Data6, QSerialPort::OneStop}},
        GoodSettings{" 4800 , s , 8 , 2 ",
                     {4800, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::TwoStop}}),
    tavrel::test::namedBy([](const GoodSettings& c) { return std::string(c.text); }));

class BadSettingsTable : public ::testing::TestWithParam<const char*> {};

TEST_P(BadSettingsTable, IsRefusedAsABadSetting) {
    const QString text = QString::fromLatin1(GetParam());
    try {
        parseLineSettings(text);
        // Reached only when the parser did not throw; FAIL records the failure and returns from
        // the test.
        FAIL() << "accepted \"" << GetParam() << "\"";
    } catch (const CommError& error) {
        EXPECT_EQ(error.kind(), CommError::Kind::BadSetting);
        EXPECT_TRUE(error.reason().contains(text)) << error.reason().toStdString();
    }
}

// Nearly every row breaks one rule of an otherwise good text: the number of fields, the baud
// rate's sign, range or digits, or one field's choices. 99999999999 does not fit in 32 bits, and
// "1.0" is refused although "1" is accepted.
INSTANTIATE_TEST_SUITE_P(Texts, BadSettingsTable,
                         ::testing::Values("", "19200", "19200,N,8", "19200,N,8,1,0", "0,N,8,1",
                                           "-9600,N,8,1", "+9600,N,8,1", "fast,N,8,1",
                                           "99999999999,N,8,1", "19200,X,8,1", "19200,,8,1",
                                           "19200,NO,8,1", "19200,N,4,1", "19200,N,9,1",
                                           "19200,N,8,0", "19200,N,8,3", "19200,N,8,1.0",
                                           "19200;N;8;1"),
                         tavrel::test::namedBy([](const char* text) { return std::string(text); }));

TEST(SerialSettings, ABadTextLeavesTheLastGoodOneInForce) {
    SerialCommControl port;
    port.setSettings(QStringLiteral("19200,N,8,1"));
    // The refused text must throw before it replaces the stored one, so the getter still gives the
    // earlier text.
    EXPECT_THROW(port.setSettings(QStringLiteral("19200,N,9,1")), CommError);
    EXPECT_EQ(port.Settings(), QStringLiteral("19200,N,8,1"));
}

TEST(SerialSettings, InputModeAndThresholdRefuseValuesTheyCannotUse) {
    SerialCommControl port;
    // The port is still closed here: both properties can be set before opening, the order the
    // rig's openPort() uses.
    port.setInputMode(1);
    EXPECT_EQ(port.InputMode(), 1);
    EXPECT_THROW(port.setInputMode(2), CommError);
    EXPECT_THROW(port.setRThreshold(-1), CommError);
    port.setRThreshold(24);
    EXPECT_EQ(port.RThreshold(), 24);
}

}  // namespace
}  // namespace tavrel
