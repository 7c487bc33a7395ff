// The old platform's texts and keys where Qt's own differ: the buttons of the message boxes,
// Enter on a focused button, keys held with Ctrl or Alt in a field, and the grid from the
// keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FlexGrid.h"
#include "FormMain.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "ModalAnswerer.h"
#include "TuneImage.h"
#include "TuneLayout.h"

namespace tavrel {
namespace {

using test::MainWindow;

// Limit in milliseconds for the wait in ButtonKeys::press.
constexpr int kWaitMs = 10000;

// ---- Message boxes ----

struct BoxButton {
    // Finds the button by its standard role, so its position in the box does not matter.
    QMessageBox::StandardButton which;
    // The raw text, with the ampersand that marks the access key.
    const char* text;
    QKeySequence accessKey;  // empty: none
};

/** Opens MsgBox, lets look run on the box while it is open and active, then answer it. */
MsgResult withOpenBox(MsgButtons buttons, const std::function<void(QMessageBox&)>& look,
                      const std::function<void(QMessageBox&)>& answer) {
    // MsgBox blocks until the box is answered, so the work on the box has to come from a timer
    // that fires inside the box's own event loop. The owner and the captured locals stay alive
    // meanwhile, because this function cannot return before MsgBox does.
    QWidget owner;
    owner.show();
    bool looked = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Early ticks may find no box or one not yet shown; they do nothing and the next tick
        // tries again. Once the box has been handled, later ticks stop here too.
        if (box == nullptr || !box->isVisible() || looked) {
            return;
        }
        // Set before the wait and the callbacks, which may process events or leave the box open,
        // so that look and answer run once.
        looked = true;
        // Access keys are shortcuts, and Qt matches those just in the active window.
        box->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        look(*box);
        answer(*box);
        // A key that pressed nothing must not leave the test hanging.
        QTimer::singleShot(2000, box, [box] { box->done(-1); });
    });
    // Must run before MsgBox is called, since the next line comes back only when the box is gone.
    poll.start();
    return MsgBox(&owner, QStringLiteral("检测连接！重试或取消？"), buttons, MsgIcon::Error);
}

// The function returns nothing because ASSERT_NE needs a void function. A missing button ends this
// check, not the calling test.
void expectButtons(QMessageBox& box, const std::vector<BoxButton>& expected) {
    // The loop looks up the expected buttons alone; the count is what catches an extra one.
    EXPECT_EQ(box.buttons().size(), static_cast<qsizetype>(expected.size()));
    for (const BoxButton& b : expected) {
        SCOPED_TRACE(b.text);
        QAbstractButton* button = box.button(b.which);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
        EXPECT_TRUE(button->icon().isNull()) << "no picture on the button";
        // An empty accessKey is a demand too: the button must then have no shortcut.
        EXPECT_EQ(button->shortcut(), b.accessKey);
    }
}

// The results of the two calls are ignored, as the look of the buttons is what counts here. Each
// box is closed by clicking one of its own buttons.
TEST(MessageBoxButtons, SpeakChineseWithTheirAccessKeysAndWithoutPictures) {
    withOpenBox(
        MsgButtons::Ok,
        [](QMessageBox& box) {
            expectButtons(box, {{QMessageBox::Ok, "确定", {}}});
        },
        [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    withOpenBox(
        MsgButtons::RetryCancel,
        [](QMessageBox& box) {
            // Text and shortcut are checked separately: "&R" in the text is what Qt normally turns
            // into Alt+R, and both must be right.
            expectButtons(box,
                          {{QMessageBox::Retry, "重试(&R)", QKeySequence(Qt::ALT | Qt::Key_R)},
                           {QMessageBox::Cancel, "取消(&C)", QKeySequence(Qt::ALT | Qt::Key_C)}});
        },
        [](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); });
}

struct KeyAnswer {
    const char* name;
    MsgButtons buttons;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    MsgResult expected;

    // Makes a failure print the case's name instead of the raw bytes of the struct.
    friend void PrintTo(const KeyAnswer& c, std::ostream* os) { *os << c.name; }
};

class MessageBoxKeys : public ::testing::TestWithParam<KeyAnswer> {};

TEST_P(MessageBoxKeys, AnswerTheBox) {
    const KeyAnswer& c = GetParam();
    // Nothing is looked at beforehand. The key goes to the box itself rather than to a button, so
    // the box has to find out which button it means.
    const MsgResult result = withOpenBox(
        c.buttons, [](QMessageBox&) {},
        [&c](QMessageBox& box) { QTest::keyClick(&box, c.key, c.modifiers); });
    EXPECT_EQ(result, c.expected);
}

// The letters must answer both with Alt and alone. Escape on a box that has just an OK button
// counts as OK.
INSTANTIATE_TEST_SUITE_P(
    Keys, MessageBoxKeys,
    ::testing::Values(
        KeyAnswer{"AltR", MsgButtons::RetryCancel, Qt::Key_R, Qt::AltModifier, MsgResult::Retry},
        KeyAnswer{"AltC", MsgButtons::RetryCancel, Qt::Key_C, Qt::AltModifier, MsgResult::Cancel},
        KeyAnswer{"R", MsgButtons::RetryCancel, Qt::Key_R, Qt::NoModifier, MsgResult::Retry},
        KeyAnswer{"C", MsgButtons::RetryCancel, Qt::Key_C, Qt::NoModifier, MsgResult::Cancel},
        KeyAnswer{"EnterRetries", MsgButtons::RetryCancel, Qt::Key_Return, Qt::NoModifier,
                  MsgResult::Retry},
        KeyAnswer{"EscapeCancels", MsgButtons::RetryCancel, Qt::Key_Escape, Qt::NoModifier,
                  MsgResult::Cancel},
        KeyAnswer{"EnterOnOk", MsgButtons::Ok, Qt::Key_Return, Qt::NoModifier, MsgResult::Ok},
        KeyAnswer{"EscapeOnOk", MsgButtons::Ok, Qt::Key_Escape, Qt::NoModifier, MsgResult::Ok}),
    [](const ::testing::TestParamInfo<KeyAnswer>& tested) {
        // Used in the test name, so it must be unique and hold letters and digits, without spaces.
        return std::string(tested.param.name);
    });

TEST_F(MainWindow, ThePortErrorBoxSaysInChineseWhichPortItCouldNotOpen) {
    showActive();
    // The path given here comes back in the expected details below, which shows that the message
    // names the mapped device and not just the port number.
    mapPort(7, QStringLiteral("/nonexistent/tavrel-ttyS6"));
    ComPortNumber = 7;
    test::ModalAnswerer answerer;
    QString details;
    QStringList buttons;
    // Texts are copied while the box is open, because it is closed by the time run() returns.
    answerer.onBox = [&](QMessageBox& box) {
        details = plainBoxText(box.informativeText());
        for (QAbstractButton* button : box.buttons()) {
            buttons << button->text();
        }
    };
    run(form->CommandRead);
    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("请重新选择端口！")});
    // Just the beginning is compared; what the message says after the path is left open.
    EXPECT_TRUE(details.startsWith(QStringLiteral("无法打开端口 COM7 (/nonexistent/tavrel-ttyS6)")))
        << details.toStdString();
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
    // The mapping is a global that outlives this test, and SetUpTestSuite sets it once for the
    // suite rather than before each test.
    mapNoPorts();
}

// ---- Enter on a focused button ----

class ButtonKeys : public MainWindow {
protected:
    // The base SetUp creates the form, so it has to come before the window is shown. Focus checks
    // and key handling then need that window to be active.
    void SetUp() override {
        MainWindow::SetUp();
        showActive();
    }

    /** Presses key on the focused button; what came up modally, in order. */
    QStringList press(QPushButton* button, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // A new answerer for each press, so the result holds what this press opened and nothing
        // from an earlier one.
        test::ModalAnswerer answerer;
        // The port dialog is answered by closing it; the transfer window closes by itself
        // after its port error and must not be closed before that box is up.
        answerer.setRejectDialogs(button == form->CommandComPort);
        form->activateWindow();  // back from the last modal window
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        button->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), button);
        bool returned = false;
        // The key is sent from inside the event loop that the wait below runs. If it opens a modal
        // window, keyClick comes back after that window has closed, and only then is returned set.
        QTimer::singleShot(0, form.get(), [&] {
            QTest::keyClick(button, key, modifiers);
            returned = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return returned; }, kWaitMs));
        // Class names of dialogs come first and box texts after them, whatever the order in which
        // the two kinds appeared.
        QStringList seen = answerer.dialogClasses();
        seen << answerer.boxTexts();
        return seen;
    }
};

TEST_F(ButtonKeys, EnterPressesTheFocusedButtonAsSpaceDoes) {
    const QStringList portDialog{QStringLiteral("tavrel::FormComPort")};
    EXPECT_EQ(press(form->CommandComPort, Qt::Key_Return), portDialog);
    // The keypad's Enter is a key of its own and carries KeypadModifier, which must not be taken
    // for a held Ctrl or Alt.
    EXPECT_EQ(press(form->CommandComPort, Qt::Key_Enter, Qt::KeypadModifier), portDialog);
    EXPECT_EQ(press(form->CommandComPort, Qt::Key_Space), portDialog);
    // Read and Write on a port that is not there: the transfer window's port error.
    const QStringList portError{QStringLiteral("请重新选择端口！")};
    EXPECT_EQ(press(form->CommandRead, Qt::Key_Return), portError);
    EXPECT_EQ(press(form->CommandWrite, Qt::Key_Return), portError);
    // Asks the form for its own focus widget, which it remembers even while another window is
    // active. The error box must not have moved it off the button.
    EXPECT_EQ(form->focusWidget(), form->CommandWrite);
}

TEST_F(ButtonKeys, EnterWithCtrlOrAltPressesNothing) {
    // An empty list means that neither a dialog nor a box came up.
    EXPECT_TRUE(press(form->CommandComPort, Qt::Key_Return, Qt::ControlModifier).isEmpty());
    EXPECT_TRUE(press(form->CommandRead, Qt::Key_Return, Qt::AltModifier).isEmpty());
}

TEST_F(ButtonKeys, EnterInAFieldStillCommitsItAndPressesNoButton) {
    test::ModalAnswerer answerer;
    // A dialog opened by mistake is then closed and recorded, where it would otherwise hold up the
    // test.
    answerer.setRejectDialogs(true);
    form->TextRssi->SetFocus();
    // With the old text selected, the typed digits replace it instead of being added to it.
    form->TextRssi->selectAll();
    QTest::keyClicks(form->TextRssi, QStringLiteral("77"));
    QTest::keyClick(form->TextRssi, Qt::Key_Return);
    EXPECT_EQ(RadioData.at(layout::kSquelchRssi), 77);
    EXPECT_EQ(QApplication::focusWidget(), form->TextNoiseWidth);
    // Gives a button press that was merely queued the time to open its window before the lists are
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(answerer.dialogClasses().isEmpty());
    EXPECT_TRUE(answerer.boxTexts().isEmpty());
}

// ---- Keys held with Ctrl or Alt in a field ----

struct FieldKeyCase {
    const char* name;
    // A function rather than a pointer to the field, because the cases are built before a form
    // exists and each test makes a new one.
    TextField* (*field)(FormMain&);
    int address;  // the byte the field commits to
    // True when the field is the grid's editor, which must be opened on a cell before it can take
    // keys.
    bool cellEditor;

    friend void PrintTo(const FieldKeyCase& c, std::ostream* os) { *os << c.name; }
};

class FieldModifierKeys : public MainWindow, public ::testing::WithParamInterface<FieldKeyCase> {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        showActive();
    }
};

TEST_P(FieldModifierKeys, NeitherEmptyNorCommitNorType) {
    const FieldKeyCase& c = GetParam();
    TextField* field = c.field(*form);
    // The cell editor is reached through the grid: F2 on row 1, column 3, the same cell as the
    // address in the Text1 case. Changing one means changing the other.
    if (c.cellEditor) {
        grid().setFocus();
        grid().setRow(1);
        grid().setCol(3);
        QTest::keyClick(&grid(), Qt::Key_F2);
    } else {
        field->SetFocus();
    }
    ASSERT_EQ(QApplication::focusWidget(), field);
    // Read before anything is typed, to show afterwards that the refused keys left the byte alone.
    const std::uint8_t stored = RadioData.at(c.address);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));  // typed, not yet committed
    ASSERT_EQ(field->text(), QStringLiteral("12"));

    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);  // 127: refused
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    // The same key once more with a selection, since a field could refuse the character and still
    // delete the selected text.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("12")) << "the selection is not emptied";
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);  // 10: refused
    QTest::keyClick(field, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    // Digits held with Alt, from the main keys and from the keypad, must not reach the text
    // either.
    QTest::keyClick(field, Qt::Key_5, Qt::AltModifier);
    QTest::keyClick(field, Qt::Key_0, Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    EXPECT_EQ(RadioData.at(c.address), stored) << "nothing was committed";
    // An accepted Enter would have moved the focus on, so staying here is further proof that it
    // was refused.
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The flag must not be left raised by a refused Enter, nor by the accepted one further down.
    EXPECT_FALSE(form->EnterPressed);

    // Plain Enter still commits what was typed.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(RadioData.at(c.address), 12);
    EXPECT_FALSE(form->EnterPressed);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldModifierKeys,
    ::testing::Values(FieldKeyCase{"TextRssi", [](FormMain& f) { return f.TextRssi; },
                                   layout::kSquelchRssi, false},
                      FieldKeyCase{"TextNoiseWidth", [](FormMain& f) { return f.TextNoiseWidth; },
                                   layout::kNoiseWidth, false},
                      FieldKeyCase{"Text1", [](FormMain& f) { return f.Text1; },
                                   layout::gridAddress(1, 3), true}),
    [](const ::testing::TestParamInfo<FieldKeyCase>& tested) {
        return std::string(tested.param.name);
    });

// ---- The grid from the keyboard ----

/** What an opened cell editor shows: where it lies, its text and selection, the cell. */
struct EditorState {
    bool visible;
    bool focused;
    QRect geometry;
    QString text;
    QString selected;
    // These two come from the globals CurRow and CurCol, the next two from the grid's own current
    // cell. Both pairs are kept so that a difference between them shows up.
    int curRow;
    int curCol;
    int gridRow;
    int gridCol;

    // Compares every member, so a member added later is included without further work. The
    // editor() function must then fill it at the same place, as it lists its values in declaration
    // order.
    bool operator==(const EditorState&) const = default;
    friend void PrintTo(const EditorState& s, std::ostream* os) {
        *os << (s.visible ? "shown" : "hidden") << (s.focused ? " focused" : "") << " at "
            << s.geometry.x() << "," << s.geometry.y() << " " << s.geometry.width() << "x"
            << s.geometry.height() << " text " << s.text.toStdString() << " selected "
            << s.selected.toStdString() << " cur " << s.curRow << "," << s.curCol << " grid "
            << s.gridRow << "," << s.gridCol;
    }
};

class GridKeys : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        showActive();
        // Gives each value cell a number that tells its place: row 1 holds 101 to 116 and row 2
        // holds 201 to 216, which still fit in a byte. Column 0 is left out as it holds headers.
        for (int col = 1; col <= 16; ++col) {
            RadioData.set(layout::gridAddress(1, col), static_cast<std::uint8_t>(100 + col));
            RadioData.set(layout::gridAddress(2, col), static_cast<std::uint8_t>(200 + col));
        }
        // The bytes were written straight into the image, so the grid shows them only after this.
        refresh();
    }

    EditorState editor() {
        TextField* e = form->Text1;
        return {e->isVisible(),
                QApplication::focusWidget() == e,
                e->geometry(),
                e->text(),
                e->selectedText(),
                CurRow,
                CurCol,
                grid().Row(),
                grid().Col()};
    }

    /** Leaves the editor for a button, which commits it and hides it. */
    /** Both band limits into the image and onto the screen, as a read would bring them. */
    void setBand(int low, int high) {
        // Packs three decimal digits into the upper three half-bytes of two bytes. For 445 the
        // first byte is 4 * 16 + 4 = 68 and the second is 5 * 16 = 80. The value must lie between
        // 0 and 999.
        const auto encode = [](int address, int value) {
            RadioData.set(address,
                          static_cast<std::uint8_t>((value / 100) * 16 + (value / 10) % 10));
            RadioData.set(address + 1, static_cast<std::uint8_t>((value % 10) * 16));
        };
        encode(layout::kBandLow, low);
        encode(layout::kBandHigh, high);
        refresh();
    }

    void closeEditor() {
        // The button receives the focus but no click, so no read starts.
        form->CommandRead->setFocus();
        ASSERT_TRUE(form->Text1->isHidden());
    }

    void clickCell(int row, int col) {
        // The middle of the cell in viewport coordinates: a column that starts at 60 and is 40
        // wide gives x = 80. The click then has to go to the viewport, not to the grid widget.
        const QPoint centre(grid().columnViewportPosition(col) + grid().columnWidth(col) / 2,
                            grid().rowViewportPosition(row) + grid().rowHeight(row) / 2);
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, centre);
    }

    /** Focuses the grid on (row, col) and presses key there. */
    void keyOnCell(int row, int col, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        grid().setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), &grid());
        // The cell is chosen after the grid has the focus, so whatever taking the focus does to
        // the current cell is already over.
        grid().setRow(row);
        grid().setCol(col);
        QTest::keyClick(&grid(), key, modifiers);
    }
};

TEST_F(GridKeys, EnterOrF2OpensTheEditorExactlyAsAClickOnTheCurrentCell) {
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Plain Enter, the keypad's Enter and F2 must behave alike.
    const Key keys[] = {
        {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_F2, {}}};
    // Value cells, and header cells, which stand for the first value cell of their line.
    const QPoint cells[] = {{3, 2}, {16, 1}, {1, 2}, {0, 2}, {5, 0}, {0, 0}};
    for (const Key& key : keys) {
        for (const QPoint& cell : cells) {
            SCOPED_TRACE(testing::Message()
                         << "key " << key.key << " on " << cell.y() << "," << cell.x());
            // A QPoint holds x before y, so in the list the column comes first: {3, 2} is row 2,
            // column 3, and {5, 0} is the header above column 5.
            clickCell(cell.y(), cell.x());
            const EditorState byClick = editor();
            // Without this, a click and a key that both open nothing would compare as equal.
            ASSERT_TRUE(byClick.visible);
            // The editor from the click must be gone before the key is pressed, or it would still
            // be there to be mistaken for the key's work. Its text was not edited, so closing it
            // leaves the same value for the second round.
            closeEditor();
            keyOnCell(cell.y(), cell.x(), key.key, key.modifiers);
            EXPECT_EQ(editor(), byClick);
            EXPECT_FALSE(form->EnterPressed);
            closeEditor();
        }
    }
}

TEST_F(GridKeys, ArrowKeysChooseTheCellThatEnterOpens) {
    // From (1, 1) the first Right leads to (1, 2), the second to (1, 3) and Down to (2, 3), where
    // SetUp stored 200 + 3 = 203. The whole number must be selected, ready to be typed over.
    keyOnCell(1, 1, Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Down);
    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_TRUE(form->Text1->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form->Text1);
    EXPECT_EQ(CurRow, 2);
    EXPECT_EQ(CurCol, 3);
    EXPECT_EQ(form->Text1->selectedText(), QStringLiteral("203"));
}

TEST_F(GridKeys, GreyCellsOpenNothingFromTheKeyboardEither) {
    setBand(400, 450);  // points 450 on are grey
    // Copied after the band was set, so the two limits are part of the comparison and the key
    // presses alone can make a difference.
    const TuneImage before = RadioData;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_F2}) {
        keyOnCell(2, 11, key);
        EXPECT_TRUE(form->Text1->isHidden());
        EXPECT_EQ(QApplication::focusWidget(), &grid());
    }
    EXPECT_TRUE(RadioData == before);
}

TEST_F(GridKeys, OtherKeysOnTheGridOpenNothing) {
    for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_5, {}},
             {Qt::Key_Space, {}},
             {Qt::Key_Return, Qt::ControlModifier},
             {Qt::Key_F2, Qt::ShiftModifier},
             {Qt::Key_F3, {}}}) {
        SCOPED_TRACE(key);
        // Plain Enter opens white cells under this same setup, so when nothing opens here it is
        // because of the key or its modifier.
        keyOnCell(1, 4, key, modifiers);
        EXPECT_TRUE(form->Text1->isHidden());
    }
}

TEST_F(GridKeys, TheEnterWalkGoesOnFromAnEditorOpenedByTheKeyboard) {
    setBand(400, 445);  // columns 1 to 9 are white
    keyOnCell(1, 8, Qt::Key_Return);
    std::vector<std::pair<int, int>> visited;
    std::vector<std::pair<int, std::uint8_t>> expected;
    // The expected walk takes 11 steps. The limit of 20 ends the loop if the editor goes on
    // opening, and the longer list of visited cells then fails the comparison.
    for (int step = 0; step < 20 && form->Text1->isVisible(); ++step) {
        // Noted before typing, because Enter moves CurRow and CurCol on to the next cell.
        visited.emplace_back(CurRow, CurCol);
        // A different number at each step, 10 for the first cell and 20 for the eleventh, so a
        // value stored in the wrong cell cannot pass for the right one.
        const auto value = static_cast<std::uint8_t>(10 + step);
        expected.emplace_back(layout::gridAddress(CurRow, CurCol), value);
        QTest::keyClicks(form->Text1, QString::number(value));
        QTest::keyClick(form->Text1, Qt::Key_Return);
    }
    // The rest of row 1 up to the last white column, then row 2 from column 1 to 9: 2 + 9 = 11
    // cells. The grey columns 10 to 16 are skipped in both rows.
    std::vector<std::pair<int, int>> walk{{1, 8}, {1, 9}};
    for (int col = 1; col <= 9; ++col) {
        walk.emplace_back(2, col);
    }
    EXPECT_EQ(visited, walk);
    // Checked when the walk is over, so a later commit that overwrote an earlier cell is found as
    // well.
    for (const auto& [address, value] : expected) {
        EXPECT_EQ(RadioData.at(address), value) << address;
    }
    EXPECT_TRUE(form->Text1->isHidden());
    EXPECT_FALSE(form->EnterPressed);
    // After the last white cell of row 2 the walk leaves the grid: the editor hides and the focus
    // goes to the next field.
    EXPECT_EQ(QApplication::focusWidget(), form->TextRssi);
}

}  // namespace
}  // namespace tavrel
