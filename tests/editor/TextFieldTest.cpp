/*
 * Drives real TextField widgets with key, mouse, input method and focus events and checks what
 * reaches the KeyPress handler, what ends up in the text and when LostFocus is raised. A key with
 * a character is turned into a signed 16-bit code, the handler may change it, and the field then
 * acts on the code that is left. The fixture supplies an active window and a shared log that shows
 * the order of events. Window activation and popups arrive asynchronously, so the tests wait for
 * them before they check focus.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "Module1.h"
#include "TextField.h"

using namespace tavrel;

namespace {

// Upper bound for the waits on focus and popups. A wait ends as soon as its condition holds, so
// only a failing test takes this long.
constexpr int kWaitMs = 5000;

/** UTF-16 unit as the 16-bit signed key code. */
std::int16_t codeOf(char16_t unit) {
    // Units from 0x8000 up become negative: 0xAC00 is 44032, and 44032 - 65536 gives -21504.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(unit));
}

/**
 * A shown, active window with two fields and a button, the first field focused. Events are
 * logged in the order they happen, so "before the click" can be checked.
 */
class TextFieldTest : public ::testing::Test {
protected:
    // The window must be active before the focus is set, because a widget in an inactive window
    // does not report hasFocus.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        field = new TextField;
        other = new TextField;
        button = new QPushButton("OK");
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addWidget(button);
        // The lambdas write into the fixture's log, so the widgets must not outlive it. Each
        // connection ends when its sender is destroyed.
        QObject::connect(field, &TextField::LostFocus, [this] { log.push_back("LostFocus"); });
        QObject::connect(other, &TextField::LostFocus,
                         [this] { log.push_back("other LostFocus"); });
        QObject::connect(button, &QPushButton::clicked, [this] { log.push_back("clicked"); });
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return field->hasFocus(); }, kWaitMs));
        // Showing the window and setting the focus may already have logged something; each test
        // starts with an empty log.
        log.clear();
    }
    void TearDown() override {
        // The window goes first: its teardown must not reach the log of a dead fixture.
        window.reset();
    }

    /** Handler that records every code and leaves it as it came. */
    void recordAndPass(TextField* target) {
        // The reference is not written to, so the field goes on with the code it sent.
        target->KeyPress = [this](std::int16_t& code) { codes.push_back(code); };
    }
    /** Handler that records every code and drops the key. */
    void recordAndDrop(TextField* target) {
        target->KeyPress = [this](std::int16_t& code) {
            codes.push_back(code);
            code = 0;
        };
    }
    /** Handler as the main window wires it: the filter, then Enter commits. */
    void wireFilter(TextField* target, std::int16_t mode) {
        // The filter runs first, so the test for Enter sees the code it left, and a refused key
        // cannot commit. Text and selection are read anew at each key and show the state before
        // that key takes effect.
        target->KeyPress = [this, target, mode](std::int16_t& code) {
            FilterKeyAscii(target->text(), target->SelLength(), code, mode);
            if (code == kKeyEnter) {
                log.push_back("commit");
            }
        };
    }
    int count(const std::string& entry) const {
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }

    // Members are destroyed in reverse order, so without the reset in TearDown the log would be
    // gone before the window and its fields.
    std::unique_ptr<QWidget> window;
    // The layout hands the three widgets to the window, which deletes them. After window.reset()
    // these pointers must not be used.
    TextField* field = nullptr;
    TextField* other = nullptr;
    QPushButton* button = nullptr;
    std::vector<std::string> log;
    std::vector<std::int16_t> codes;
};

// ----- Key codes -----

TEST_F(TextFieldTest, KeysReachTheHandlerAsTheirCodes) {
    // A paste that got past the dropping handler would leave 999 in the field, so the check for an
    // empty text at the end covers it.
    QGuiApplication::clipboard()->setText("999");
    recordAndDrop(field);
    QTest::keyClick(field, 'a');
    QTest::keyClick(field, 'A');
    QTest::keyClick(field, '5');
    QTest::keyClick(field, Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(field, '.');
    QTest::keyClick(field, ' ');
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_5, Qt::AltModifier);  // never reaches the handler
    // Ctrl with a letter gives the letter's place in the alphabet: V is 22, A is 1 and Z is 26,
    // with or without Shift. Ctrl+Backspace gives 127 and Ctrl+Enter 10, so neither is mistaken
    // for the plain key's 8 or 13.
    const std::vector<std::int16_t> expected = {'a', 'A', '5', '5', '.', ' ', 8,
                                                13,  13,  22,  1,   26,  127, 10};
    EXPECT_EQ(codes, expected);
    // Every key was dropped, the paste included.
    EXPECT_EQ(field->text(), "");
}

// Both fields record, since Tab moves the focus to the other one and Shift+Tab is then sent there.
// The text can change without the handler, as Delete shows by turning "480" into "80".
TEST_F(TextFieldTest, KeysWithoutACharacterBypassTheHandlerAndKeepTheirBehaviour) {
    recordAndPass(field);
    recordAndPass(other);
    field->setText("480");
    // setText leaves the caret behind the last character, at 3, so one step to the left is 2.
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 2);
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(field->cursorPosition(), 0);
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_EQ(field->cursorPosition(), 3);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), "80");
    QTest::keyClick(field, Qt::Key_Right);
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(field->SelLength(), 1);
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    QTest::keyClick(other, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(codes.empty());
}

// The handler would drop any code, so the text "12" can only have come in past it. Whatever the
// handler enforces does not apply to text pasted this way.
TEST_F(TextFieldTest, ShiftInsertPastesLikeTheContextMenuWithoutTheHandler) {
    QGuiApplication::clipboard()->setText("12");
    recordAndDrop(field);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(field->text(), "12");
    EXPECT_TRUE(codes.empty());
}

struct AfterHandlerCase {
    const char* what;
    const char* startText;
    bool selectAll;
    Qt::Key key;
    // Sent along with the key, as a keyboard would do it. It allows characters that have no
    // Qt::Key of their own.
    const char* keyText;
    Qt::KeyboardModifiers modifiers;
    // Cases with -1 for both values change nothing, since the only code they match is replaced by
    // itself.
    int from;  // the handler turns this code into `to`; other codes pass
    int to;
    const char* expectedText;
    int commits;  // 13 seen by the handler
};

std::ostream& operator<<(std::ostream& out, const AfterHandlerCase& c) { return out << c.what; }

class TextFieldAfterHandler : public TextFieldTest,
                              public ::testing::WithParamInterface<AfterHandlerCase> {};

// The clipboard holds 77, so a paste can be told apart from typed characters. The focus is checked
// in each case because no key here, Enter included, may move it.
TEST_P(TextFieldAfterHandler, DoesWhatTheCodeLeftByTheHandlerSays) {
    const AfterHandlerCase& c = GetParam();
    QGuiApplication::clipboard()->setText("77");
    int commits = 0;
    field->KeyPress = [&](std::int16_t& code) {
        if (code == c.from) {
            code = static_cast<std::int16_t>(c.to);
        }
        // Counted after the replacement, so an 'x' turned into 13 is a commit. Ctrl+Enter arrives
        // as 10 and does not count.
        if (code == kKeyEnter) {
            ++commits;
        }
    };
    field->setText(QString::fromUtf8(c.startText));
    if (c.selectAll) {
        field->selectAll();
    }
    QTest::sendKeyEvent(QTest::Click, field, c.key, QString::fromUtf8(c.keyText), c.modifiers);
    EXPECT_EQ(field->text(), QString::fromUtf8(c.expectedText));
    EXPECT_EQ(commits, c.commits);
    EXPECT_TRUE(field->hasFocus());
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// Negative codes stand for units above 0x7FFF: -21504 is 0xAC00, a whole character, while -10179
// is 0xD83D, half of a surrogate pair, which is not inserted alone. A real pair is judged by its
// first unit: unchanged, both halves go in, and dropping -10179 drops the whole character. An
// unchanged code keeps the key's own action, such as pasting for 22, but the same key turned into
// '3' inserts the digit.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextFieldAfterHandler,
    ::testing::Values(
        AfterHandlerCase{"unchanged letter inserts", "4", false, Qt::Key_A, "a", kNone, -1, -1,
                         "4a", 0},
        AfterHandlerCase{"upper-cased letter inserts the capital", "4", false, Qt::Key_A, "a",
                         kNone, 'a', 'A', "4A", 0},
        AfterHandlerCase{"dropped key does nothing", "4", false, Qt::Key_5, "5", kNone, '5', 0, "4",
                         0},
        AfterHandlerCase{"dropped key keeps the selection", "480", true, Qt::Key_5, "5", kNone, '5',
                         0, "480", 0},
        AfterHandlerCase{"typed key replaces the selection", "480", true, Qt::Key_5, "5", kNone, -1,
                         -1, "5", 0},
        AfterHandlerCase{"unchanged Backspace deletes", "48", false, Qt::Key_Backspace, "\b", kNone,
                         -1, -1, "4", 0},
        AfterHandlerCase{"unchanged Backspace deletes the selection", "480", true,
                         Qt::Key_Backspace, "\b", kNone, -1, -1, "", 0},
        AfterHandlerCase{"a letter turned into 8 does a Backspace", "48", false, Qt::Key_X, "x",
                         kNone, 'x', 8, "4", 0},
        AfterHandlerCase{"Return inserts nothing", "48", false, Qt::Key_Return, "\r", kNone, -1, -1,
                         "48", 1},
        AfterHandlerCase{"keypad Enter inserts nothing", "48", false, Qt::Key_Enter, "\r",
                         Qt::KeypadModifier, -1, -1, "48", 1},
        AfterHandlerCase{"a letter turned into 13 inserts nothing", "48", false, Qt::Key_X, "x",
                         kNone, 'x', 13, "48", 1},
        AfterHandlerCase{"a letter turned into a control code inserts nothing", "48", false,
                         Qt::Key_X, "x", kNone, 'x', 1, "48", 0},
        AfterHandlerCase{"a letter turned into a CJK code inserts it", "4", false, Qt::Key_X, "x",
                         kNone, 'x', 20013, "4\xE4\xB8\xAD", 0},
        AfterHandlerCase{"a negative code inserts the character above U+7FFF", "4", false,
                         Qt::Key_X, "x", kNone, 'x', -21504, "4\xEA\xB0\x80", 0},
        AfterHandlerCase{"a lone surrogate code inserts nothing", "4", false, Qt::Key_X, "x", kNone,
                         'x', -10179, "4", 0},
        AfterHandlerCase{"unchanged Ctrl+V pastes", "", false, Qt::Key_V, "\x16", kCtrl, -1, -1,
                         "77", 0},
        AfterHandlerCase{"Ctrl+V turned into a digit inserts the digit", "", false, Qt::Key_V,
                         "\x16", kCtrl, 22, '3', "3", 0},
        AfterHandlerCase{"Ctrl+H is Backspace", "48", false, Qt::Key_H, "\b", kCtrl, -1, -1, "4",
                         0},
        AfterHandlerCase{"Ctrl+M is Enter", "48", false, Qt::Key_M, "\r", kCtrl, -1, -1, "48", 1},
        AfterHandlerCase{"unchanged Ctrl+Backspace deletes nothing", "48 48", false,
                         Qt::Key_Backspace, "\b", kCtrl, -1, -1, "48 48", 0},
        AfterHandlerCase{"unchanged Ctrl+Backspace leaves the selection", "480", true,
                         Qt::Key_Backspace, "\b", kCtrl, -1, -1, "480", 0},
        AfterHandlerCase{"unchanged Ctrl+Enter inserts nothing and is no Enter", "48", false,
                         Qt::Key_Return, "\r", kCtrl, -1, -1, "48", 0},
        AfterHandlerCase{"Alt+digit inserts nothing", "48", false, Qt::Key_5, "5", Qt::AltModifier,
                         -1, -1, "48", 0},
        AfterHandlerCase{"Alt+digit over a selection inserts nothing", "480", true, Qt::Key_5, "5",
                         Qt::AltModifier, -1, -1, "480", 0},
        AfterHandlerCase{"Alt+Enter is no Enter", "48", false, Qt::Key_Return, "\r",
                         Qt::AltModifier, -1, -1, "48", 0},
        AfterHandlerCase{"Alt+Backspace deletes nothing", "48", false, Qt::Key_Backspace, "\b",
                         Qt::AltModifier, -1, -1, "48", 0},
        AfterHandlerCase{"character above U+7FFF unchanged is inserted as it is", "", false,
                         Qt::Key_unknown, "\xEA\xB0\x80", kNone, -1, -1, "\xEA\xB0\x80", 0},
        AfterHandlerCase{"character beyond 16 bits unchanged is inserted as it is", "", false,
                         Qt::Key_unknown, "\xF0\x9F\x98\x80", kNone, -1, -1, "\xF0\x9F\x98\x80", 0},
        AfterHandlerCase{"character beyond 16 bits dropped", "", false, Qt::Key_unknown,
                         "\xF0\x9F\x98\x80", kNone, -10179, 0, "", 0},
        AfterHandlerCase{"text of two characters goes through one by one", "", false,
                         Qt::Key_unknown, "ab", kNone, 'b', 'B', "aB", 0}),
    tavrel::test::namedBy([](const AfterHandlerCase& c) { return std::string(c.what); }));

/** Records the reason of every focus-out event a widget receives. */
class FocusOutReasons : public QObject {
public:
    // The filter object sees an event before the watched widget does. Qt drops the filter when
    // this object is destroyed, so it may live on a test's stack.
    explicit FocusOutReasons(QWidget* watched) { watched->installEventFilter(this); }
    std::vector<Qt::FocusReason> seen;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            // The cast is valid only because the event type was checked just before.
            seen.push_back(static_cast<QFocusEvent*>(event)->reason());
        }
        // Returning false passes the event on; true would keep the focus loss from the field and
        // make a silent LostFocus prove nothing.
        return false;
    }
};

// Adds a clipboard with two digits, which fit into a field limited to three, to the common window.
class TextFieldPaste : public TextFieldTest {
protected:
    void SetUp() override {
        TextFieldTest::SetUp();
        QGuiApplication::clipboard()->setText("77");
    }
};

TEST_F(TextFieldTest, CharactersAboveTheSignedRangeArriveAsTheirUnitAndTheFilterRefusesThem) {
    recordAndPass(field);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUtf8("\xEA\xB0\x80"),
                        Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUtf8("\xF0\x9F\x98\x80"),
                        Qt::NoModifier);
    // Two events give two codes. The second character is a surrogate pair, and the handler is
    // called once for it, with the first unit only.
    const std::vector<std::int16_t> expected = {codeOf(u'\xAC00'), codeOf(u'\xD83D')};
    EXPECT_EQ(codes, expected);

    // The recording handler let both characters into the field; they must go before the filter is
    // tested for leaving it empty.
    field->clear();
    wireFilter(field, kModeThreeDigits);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUtf8("\xEA\xB0\x80"),
                        Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUtf8("\xF0\x9F\x98\x80"),
                        Qt::NoModifier);
    EXPECT_EQ(field->text(), "");
}

// keyCodeOf is static, so events built by hand are enough and no focus or delivery is involved. It
// returns an optional: no value means that the key is not offered to the handler, which differs
// from the code 0 that a handler leaves to drop a key.
TEST_F(TextFieldTest, KeyCodeOfMapsEachKindOfKey) {
    auto code = [](Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return TextField::keyCodeOf(event);
    };
    // The loop also covers H and M, whose codes 8 and 13 equal those of Backspace and Enter. This
    // is why Ctrl+H deletes and Ctrl+M commits.
    for (int letter = 0; letter < 26; ++letter) {
        const auto key = static_cast<Qt::Key>(Qt::Key_A + letter);
        const QString control(QChar(static_cast<char16_t>(letter + 1)));
        EXPECT_EQ(code(key, control, Qt::ControlModifier), letter + 1) << letter;
        EXPECT_EQ(code(key, control, Qt::ControlModifier | Qt::ShiftModifier), letter + 1);
    }
    // Backspace and Enter keep their codes with Shift; with Ctrl they are DEL and line feed.
    EXPECT_EQ(code(Qt::Key_Backspace, "\b", Qt::ShiftModifier), 8);
    EXPECT_EQ(code(Qt::Key_Backspace, "\b", Qt::ControlModifier), 127);
    EXPECT_EQ(code(Qt::Key_Backspace, "\b", Qt::ControlModifier | Qt::ShiftModifier), 127);
    EXPECT_EQ(code(Qt::Key_Return, "\r", Qt::ShiftModifier), 13);
    EXPECT_EQ(code(Qt::Key_Return, "\r", Qt::ControlModifier), 10);
    EXPECT_EQ(code(Qt::Key_Enter, "\r", Qt::ControlModifier | Qt::KeypadModifier), 10);
    // Keys held with Alt belong to the window's access keys: no code at all.
    EXPECT_EQ(code(Qt::Key_5, "5", Qt::AltModifier), std::nullopt);
    EXPECT_EQ(code(Qt::Key_A, "a", Qt::AltModifier | Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(code(Qt::Key_Return, "\r", Qt::AltModifier), std::nullopt);
    EXPECT_EQ(code(Qt::Key_Backspace, "\b", Qt::AltModifier), std::nullopt);
    // The ends of the negative range: 0x8000 is 32768 and wraps to -32768, and 0xFFFD is 65533 and
    // wraps to -3.
    EXPECT_EQ(code(Qt::Key_unknown, QString(QChar(u'\x8000')), Qt::NoModifier), -32768);
    EXPECT_EQ(code(Qt::Key_unknown, QString(QChar(u'\xFFFD')), Qt::NoModifier), -3);
    EXPECT_EQ(code(Qt::Key_unknown, QString(QChar(u'\x4E2D')), Qt::NoModifier), 20013);
    // Ctrl does not rule out a character as such: the zero width joiner keeps its code, while
    // Ctrl+5 further down gives none.
    EXPECT_EQ(code(Qt::Key_unknown, QString(QChar(u'\x200D')), Qt::ControlModifier), 0x200D);
    // Delete, Tab and Escape carry a control character as their text, so the decision has to look
    // at the key. Going by the text alone would send them to the handler as 127, 9 and 27.
    const std::pair<Qt::Key, const char*> none[] = {
        {Qt::Key_Left, ""},   {Qt::Key_Right, ""},   {Qt::Key_Up, ""},
        {Qt::Key_Home, ""},   {Qt::Key_End, ""},     {Qt::Key_Delete, "\x7f"},
        {Qt::Key_Tab, "\t"},  {Qt::Key_Backtab, ""}, {Qt::Key_Escape, "\x1b"},
        {Qt::Key_F1, ""},     {Qt::Key_Shift, ""},   {Qt::Key_PageUp, ""},
        {Qt::Key_Insert, ""},
    };
    for (const auto& [key, text] : none) {
        EXPECT_EQ(code(key, text, Qt::NoModifier), std::nullopt) << key;
        EXPECT_EQ(code(key, text, Qt::ShiftModifier), std::nullopt) << key;
    }
    // Ctrl with a key that is no letter produces no code, and no character either.
    EXPECT_EQ(code(Qt::Key_5, "5", Qt::ControlModifier), std::nullopt);
    EXPECT_EQ(code(Qt::Key_Insert, "", Qt::ControlModifier), std::nullopt);
}

// ----- The filter on a real field -----

TEST_F(TextFieldTest, TheFilterDecidesOnRealKeys) {
    // The clipboard holds digits on purpose: a paste would be three admitted characters, so only
    // the refusal of Ctrl+V itself can keep them out.
    QGuiApplication::clipboard()->setText("123");
    wireFilter(field, kModeThreeDigits);
    // Traced key by key: 4 passes, a is refused, 8 passes, the point is refused, 0 fills the field
    // to "480", and 5 is refused by the length.
    QTest::keyClicks(field, "4a8.05");
    EXPECT_EQ(field->text(), "480");
    QTest::keyClick(field, '5');
    EXPECT_EQ(field->text(), "480");
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, '5');
    EXPECT_EQ(field->text(), "480") << "the caret plays no part";
    // With a selection the length rule does not apply, so the 5 passes and replaces all three
    // characters.
    field->setSelStart(0);
    field->setSelLength(3);
    QTest::keyClick(field, '5');
    EXPECT_EQ(field->text(), "5");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "5");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");
    // Both Enter keys arrive as 13 and pass the filter on the empty field, giving two commits.
    // Committing alone does not take the focus away.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(count("commit"), 2);
    EXPECT_EQ(count("LostFocus"), 0);
    EXPECT_TRUE(field->hasFocus());
}

// The filter would let the 2 pass, as "1" is shorter than its three characters, but the widget's
// own limit of 1 stops it. The smaller of the two limits decides.
TEST_F(TextFieldTest, TheFieldsOwnLengthLimitHoldsBesideTheFilters) {
    wireFilter(field, kModeThreeDigits);
    field->setMaxLength(1);
    QTest::keyClicks(field, "12");
    EXPECT_EQ(field->text(), "1");
    wireFilter(other, kModeThreeDigits);
    other->setMaxLength(2);
    other->setFocus();
    QTest::keyClicks(other, "709");
    EXPECT_EQ(other->text(), "70");
}

// The field turns input methods off, yet a commit event can still be delivered, as here by
// sendEvent. Its text is split into characters: from "4x5" the filter refuses only the x. The
// second handler shows that replaced codes count as well, with 'a', 97, inserted as 'A', 65.
TEST_F(TextFieldTest, ComposedTextGoesThroughTheHandler) {
    EXPECT_FALSE(field->testAttribute(Qt::WA_InputMethodEnabled));
    wireFilter(field, kModeThreeDigits);
    QInputMethodEvent compose;
    compose.setCommitString("4x5");
    QApplication::sendEvent(field, &compose);
    EXPECT_EQ(field->text(), "45");

    field->KeyPress = [](std::int16_t& code) {
        if (code >= 'a' && code <= 'z') {
            code = static_cast<std::int16_t>(code - 32);
        }
    };
    QInputMethodEvent more;
    more.setCommitString("ab");
    QApplication::sendEvent(field, &more);
    EXPECT_EQ(field->text(), "45AB");
}

// Text set by code skips the handler and the filter, so the caller answers for its content. Only
// the length limit applies, cutting from the end: "255" becomes "25" at a limit of 2.
TEST_F(TextFieldTest, SetTextRaisesNothingAndIsCutToTheLengthLimit) {
    recordAndPass(field);
    field->setText("123");
    other->setText("456");
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(log.empty());
    field->setMaxLength(2);
    field->setText("255");
    EXPECT_EQ(field->text(), "25");
    field->setMaxLength(1);
    field->setText("12");
    EXPECT_EQ(field->text(), "1");
    field->setText("7");
    EXPECT_EQ(field->text(), "7");
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(log.empty());
}

// The start has to be set before the length, because setting it drops the selection. Values out of
// range are clamped: on "480", a length of 99 from position 1 selects the remaining "80", a start
// of -5 becomes 0 and a start of 10 becomes 3. A length of 0 or less selects nothing and leaves
// the start where it is.
TEST_F(TextFieldTest, SelectionFromSelStartOverSelLength) {
    field->setText("480");
    field->setSelStart(0);
    field->setSelLength(3);
    EXPECT_EQ(field->selectedText(), "480");
    EXPECT_EQ(field->SelLength(), 3);
    EXPECT_EQ(field->SelStart(), 0);
    field->setSelStart(1);
    EXPECT_EQ(field->SelLength(), 0);
    field->setSelLength(1);
    EXPECT_EQ(field->selectedText(), "8");
    EXPECT_EQ(field->SelStart(), 1);
    field->setSelLength(99);
    EXPECT_EQ(field->selectedText(), "80");
    field->setSelLength(0);
    EXPECT_EQ(field->SelLength(), 0);
    EXPECT_EQ(field->SelStart(), 1);
    field->setSelStart(-5);
    EXPECT_EQ(field->SelStart(), 0);
    field->setSelLength(-1);
    EXPECT_EQ(field->SelLength(), 0);
    field->setSelStart(10);
    EXPECT_EQ(field->SelStart(), 3);
    // A selection made backwards still starts at its left end.
    field->setCursorPosition(3);
    // Two steps back from position 3 leave the caret at 1, so SelStart is the left end here and
    // not the place where the selection began.
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(field->SelStart(), 1);
    EXPECT_EQ(field->SelLength(), 2);
    field->setText("");
    field->setSelStart(0);
    field->setSelLength(0);
    EXPECT_EQ(field->SelLength(), 0);
}

// ----- Loss of focus -----

TEST_F(TextFieldTest, LostFocusOnTabAndShiftTab) {
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(log, std::vector<std::string>{"LostFocus"});
    field->setFocus();
    // Giving the focus back to the first field made the other one log its own loss, which must not
    // count in the second half.
    log.clear();
    QTest::keyClick(field, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(log, std::vector<std::string>{"LostFocus"});
}

// The button takes the focus on the press and emits clicked on the release. A commit tied to
// LostFocus has therefore finished before the button's action reads any values.
TEST_F(TextFieldTest, LostFocusComesBeforeTheClickOfTheControlThatTookTheFocus) {
    QTest::mouseClick(button, Qt::LeftButton);
    const std::vector<std::string> expected = {"LostFocus", "clicked"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(TextFieldTest, LostFocusOnAClickIntoAnotherField) {
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(log, std::vector<std::string>{"LostFocus"});
}

// SetFocus called from code counts like a move by the user. Each field reports only its own loss,
// so the way back adds one entry from the other field.
TEST_F(TextFieldTest, LostFocusWhenTheFocusIsSetElsewhereByCode) {
    other->SetFocus();
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(log, std::vector<std::string>{"LostFocus"});
    field->SetFocus();
    EXPECT_TRUE(field->hasFocus());
    const std::vector<std::string> expected = {"LostFocus", "other LostFocus"};
    EXPECT_EQ(log, expected);
}

// No focus event arises when the widget already has the focus, so code may call this freely
// without setting off a commit.
TEST_F(TextFieldTest, SetFocusOnTheFocusedFieldRaisesNothing) {
    field->SetFocus();
    EXPECT_TRUE(log.empty());
}

TEST_F(TextFieldPaste, NoLostFocusWhileTheContextMenuIsOpenAndItsPasteWorks) {
    // Installed before the menu opens, to prove that the field did receive a focus-out event.
    // Without it a silent log could also mean that the focus never left.
    FocusOutReasons reasons(field);
    wireFilter(field, kModeThreeDigits);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field, &menuEvent);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kWaitMs));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The field was told it lost the focus to the popup, and kept quiet.
    EXPECT_EQ(reasons.seen, std::vector<Qt::FocusReason>{Qt::PopupFocusReason});
    EXPECT_TRUE(log.empty());

    const QString pasteKeys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    QAction* paste = nullptr;
    // The entry is found by its shortcut, which Qt appends to the text of these actions, because
    // the wording depends on the language.
    for (QAction* action : menu->actions()) {
        if (!pasteKeys.isEmpty() && action->text().endsWith(pasteKeys)) {
            paste = action;
        }
    }
    ASSERT_NE(paste, nullptr);
    // Paste from the menu does not run the handler; "77" goes in even though the filter refuses
    // Ctrl+V.
    paste->trigger();
    menu->close();
    // The focus comes back only once the popup has gone, so the checks below wait for that.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, kWaitMs));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), "77");
    EXPECT_TRUE(log.empty());

    // The field still reports a real move afterwards.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(log, std::vector<std::string>{"LostFocus"});
}

// Leaving for another window is not leaving the field: the focus widget of the first window stays
// the same and gets the focus back on activation. Neither direction raises LostFocus, so switching
// windows does not commit a half-typed value.
TEST_F(TextFieldTest, NoLostFocusWhenAnotherWindowIsActivated) {
    FocusOutReasons reasons(field);
    QWidget second;
    auto* secondButton = new QPushButton("Other window", &second);
    (void)secondButton;
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_EQ(reasons.seen, std::vector<Qt::FocusReason>{Qt::ActiveWindowFocusReason});
    EXPECT_FALSE(field->hasFocus());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return field->hasFocus(); }, kWaitMs));
    EXPECT_TRUE(log.empty());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(log, std::vector<std::string>{"LostFocus"});
}

// Hiding passes the focus on to the next widget before hide() returns, so no wait is needed here.
// The field reports the loss although it is no longer visible.
TEST_F(TextFieldTest, LostFocusWhenTheFocusedFieldHidesItself) {
    field->hide();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(log, std::vector<std::string>{"LostFocus"});
}

// The log shows the nesting: LostFocus falls between the start and the end of the commit. Code
// connected to the signal must therefore cope with a commit that is still running, and the field
// must cope with being hidden inside its own handler.
TEST_F(TextFieldTest, LostFocusRunsInsideTheEnterHandlerThatHidesTheField) {
    // The grid editor hides itself from its Enter commit at the end of its walk; the loss of
    // focus arrives while that commit still runs.
    field->KeyPress = [this](std::int16_t& code) {
        if (code == kKeyEnter) {
            log.push_back("commit");
            field->hide();
            log.push_back("commit done");
        }
    };
    field->setText("40");
    QTest::keyClick(field, Qt::Key_Return);
    const std::vector<std::string> expected = {"commit", "LostFocus", "commit done"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(field->text(), "40");
    EXPECT_TRUE(other->hasFocus());
}

// Uses a window of its own, since the fixture's second field and button would take the focus.
TEST(TextFieldAlone, AFocusedFieldHidingWithNowhereForTheFocusToGoDropsItAndSaysSo) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new TextField;
    layout->addWidget(field);
    layout->addWidget(new QPushButton("no focus"));
    // Item 1 is the button added second. Without a focus policy it cannot take the focus, so
    // hiding the field leaves no widget to receive it.
    layout->itemAt(1)->widget()->setFocusPolicy(Qt::NoFocus);
    int lost = 0;
    int keys = 0;
    QObject::connect(field, &TextField::LostFocus, [&] { ++lost; });
    field->KeyPress = [&](std::int16_t&) { ++keys; };
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, kWaitMs));

    field->hide();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    // Keys typed into the window now reach nobody, least of all the hidden field.
    QTest::keyClick(window.windowHandle(), '5');
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(field->text(), "");
}

// The log belongs to the fixture and can still be read after the window is gone. TearDown then
// resets an empty pointer, which does nothing.
TEST_F(TextFieldTest, DestroyingTheWindowAroundAFocusedFieldRaisesNothing) {
    // A commit running from the window's own teardown would find half a window.
    window.reset();
    EXPECT_TRUE(log.empty());
}

// LostFocus follows an actual loss of focus; becoming invisible is not enough to raise it.
TEST_F(TextFieldTest, HidingAFieldWithoutTheFocusRaisesNothing) {
    other->hide();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(log.empty());
}

}  // namespace
