/*
 * Plays the technician in a session's window through xdotool: reads the radio, types a new value,
 * writes it back and closes the window. follow() is meant to be called again and again with the
 * output so far; a call handles at most one step and returns without waiting for the program's
 * answer. Steps move on by two signs, the windows now visible and phrases in the output. since_
 * times the current step and attempts_ limits how often keys are sent again.
 */
#include "SessionHands.h"

#include <QProcess>
#include <QStringList>

#include "Xdotool.h"

namespace tavrel::test::readme {

namespace {

// Where the TX deviation total field sits in the window, in pixels at scale 1 (FormLayout.h's
// twips / 15): the middle of TextTxDeviation(0).
constexpr int kTxDeviationTotalX = (6960 + 1455 / 2) / 15;
// Whole-number division throughout: x is (6960 + 727) / 15 = 512 and y is (1920 + 187) / 15 = 140.
constexpr int kTxDeviationTotalY = (1920 + 375 / 2) / 15;
// A loaded machine starts a Qt program and its boxes slowly; a key lost on the way to a window
// just shown is sent again after this long, at most kAttempts times.
constexpr int kAttemptMs = 15000;
constexpr int kAttempts = 3;
// Shortest time between two looks; calls that come sooner return at once.
constexpr int kLookMs = 100;

using test::visibleTavrelWindows;
using test::xdotool;

bool shown(const QString& window) { return visibleTavrelWindows().contains(window); }

// With --sync xdotool waits until the window is active. keys() names no window, so this has to
// come first or the keys land elsewhere.
void activate(const QString& window) {
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
}

/** Keys to whatever has the keyboard (Qt ignores keys sent to a window by XSendEvent). */
void keys(const QStringList& names) {
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
            names);
}

// Looked for in the whole output so far, so a phrase once printed stays found. A change in the
// program's wording would leave the steps waiting.
const QString kWindowUp = QStringLiteral("closing the window ends the session");
const QString kRead = QStringLiteral("the window read the radio's block");
const QString kWritten = QStringLiteral("the window's write 1 went through");

}  // namespace

void SessionHands::moveTo(Step step) {
    // Entering a step restarts its clock, on a repeat as well.
    step_ = step;
    since_.start();
}

/** Enter on the box a command ends with (another window titled as the program). */
bool SessionHands::boxAnswered() {
    for (const QString& window : visibleTavrelWindows()) {
        if (window != window_) {
            // Kept so that later steps can wait until this box is gone; true only says that Enter
            // was sent.
            box_ = window;
            activate(box_);
            keys({QStringLiteral("Return")});
            return true;
        }
    }
    return false;
}

void SessionHands::follow(const QString& output) {
    // The timer is not valid before the first call, which therefore goes straight through.
    if (throttle_.isValid() && throttle_.elapsed() < kLookMs) {
        return;
    }
    throttle_.start();
    switch (step_) {
        case Step::WaitWindow:
            if (output.contains(kWindowUp)) {
                // Exactly one window, so that a box is not mistaken for the main window;
                // boxAnswered() relies on this.
                if (const QStringList windows = visibleTavrelWindows(); windows.size() == 1) {
                    window_ = windows.front();
                    moveTo(Step::Read);
                }
            }
            break;
        case Step::Read:
            activate(window_);
            keys({QStringLiteral("alt+r")});
            moveTo(Step::AnswerRead);
            break;
        case Step::AnswerRead:
            if (boxAnswered()) {
                // The write gets its own full count of attempts.
                attempts_ = 0;
                moveTo(Step::Type);
            } else if (!output.contains(kRead) && since_.elapsed() > kAttemptMs &&
                       ++attempts_ < kAttempts) {
                // Alt+R goes out again only if no box came and the output does not show the read
                // as done.
                moveTo(Step::Read);
            }
            break;
        case Step::Type:
            // A box still open could take the click and the keys meant for the field.
            if (output.contains(kRead) && !shown(box_)) {
                activate(window_);
                xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_,
                         QString::number(kTxDeviationTotalX), QString::number(kTxDeviationTotalY),
                         QStringLiteral("click"), QStringLiteral("1")});
                // End and then Shift+Home select the whole field, so the 9 replaces the old value
                // instead of being added to it.
                keys({QStringLiteral("End"), QStringLiteral("shift+Home"), QStringLiteral("9"),
                      QStringLiteral("Return")});
                moveTo(Step::Write);
            }
            break;
        case Step::Write:
            activate(window_);
            keys({QStringLiteral("alt+w")});
            moveTo(Step::AnswerWrite);
            break;
        case Step::AnswerWrite:
            if (boxAnswered()) {
                attempts_ = 0;
                moveTo(Step::Close);
            } else if (!output.contains(kWritten) && since_.elapsed() > kAttemptMs &&
                       ++attempts_ < kAttempts) {
                // With attempts_ at 0 after the read, two repeats are possible: three presses of
                // Alt+W in all.
                moveTo(Step::Write);
            }
            break;
        case Step::Close:
            if (output.contains(kWritten) && !shown(box_)) {
                activate(window_);
                keys({QStringLiteral("alt+F4")});
                moveTo(Step::Done);
            }
            break;
        case Step::Done:
            // Goes back to Close only while the window is still visible, to press Alt+F4 again.
            if (since_.elapsed() > kAttemptMs && ++attempts_ < kAttempts && shown(window_)) {
                moveTo(Step::Close);
            }
            break;
    }
}

// Words for a failure message, telling at which step the hands stood when the session did not end.
QString SessionHands::state() const {
    switch (step_) {
        case Step::WaitWindow:
            return QStringLiteral("waiting for the window");
        case Step::Read:
            return QStringLiteral("about to press Alt+R");
        case Step::AnswerRead:
            return QStringLiteral("waiting for the read's message box");
        case Step::Type:
            return QStringLiteral("waiting to type the TX deviation total");
        case Step::Write:
            return QStringLiteral("about to press Alt+W");
        case Step::AnswerWrite:
            return QStringLiteral("waiting for the write's message box");
        case Step::Close:
            return QStringLiteral("waiting to close the window");
        case Step::Done:
            return QStringLiteral("closed the window");
    }
    return {};
}

}  // namespace tavrel::test::readme
