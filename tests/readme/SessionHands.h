#pragma once

// The technician's hands for the README's session round: with the window up, Read (Alt+R) and
// Enter on its message box, type 9 into the TX deviation total field, Write (Alt+W) and Enter on
// its box, then close the window (openbox's Alt+F4). Each step waits for tavrel-cli to tell
// what the one before did, so the hands follow the session as a person watching it would.
// Runs xdotool on the X display of DISPLAY, which the test's own Xvfb is.

#include <QElapsedTimer>
#include <QString>

namespace tavrel::test::readme {

class SessionHands {
public:
    /** Takes one step, if the session's output so far (its standard output and error) allows. */
    void follow(const QString& output);
    /** What the hands did last or wait for, for a failure's message. */
    QString state() const;

private:
    enum class Step { WaitWindow, Read, AnswerRead, Type, Write, AnswerWrite, Close, Done };

    void moveTo(Step step);
    bool boxAnswered();

    Step step_ = Step::WaitWindow;
    QString window_;
    QString box_;
    int attempts_ = 0;
    QElapsedTimer since_;
    QElapsedTimer throttle_;
};

}  // namespace tavrel::test::readme
