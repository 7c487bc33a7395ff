#pragma once

// Waiting in GoogleTest programs. Qt's QTRY_ and QVERIFY macros report to Qt's own test runner,
// which these programs do not run: a timeout there only returns from the function, and the
// test passes. Wrap the wait in a gtest assertion instead, so a timeout fails the test.

#include <gtest/gtest.h>

#include <QTest>
#include <utility>

namespace tavrel::test {

inline constexpr int kDefaultWaitMs = 5000;

/**
 * Runs the event loop until condition holds, for at most timeoutMs. A success, or a failure
 * that names what was awaited: ASSERT_TRUE(eventually(...)) or EXPECT_TRUE(eventually(...)).
 */
template <typename Condition>
::testing::AssertionResult eventually(Condition&& condition, int timeoutMs = kDefaultWaitMs,
                                      const char* awaited = "the condition") {
    if (QTest::qWaitFor(std::forward<Condition>(condition), timeoutMs)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << awaited << " did not hold within " << timeoutMs << " ms";
}

}  // namespace tavrel::test
