// The retry policy alone: which failures restart silently, when the prompt comes and when
// the count starts again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RetryPolicy.h"

namespace tavrel {
namespace {

using Next = RetryPolicy::Next;

// The prompt has no event of its own here: it shows up as the answer to a counted failure, while
// Established and Reset change the count without answering.
enum class Event { Counted, Established, Reset };

struct Step {
    Event event;
    Next next;  // what a counted failure answers; ignored for the other events
    std::int16_t countAfter;
};

// The steps run in order against one policy, so each step builds on the count that the earlier
// ones left.
struct PolicyCase {
    std::string name;
    std::vector<Step> steps;
};

// Starts from a count of 0 and gives eleven steps: failures 1 to 10 answer SilentRestart with the
// count at 1 to 10, and the eleventh answers Prompt and puts the count back to 0. Ending at 0 is
// what lets a caller append the same run again.
std::vector<Step> tenSilentThenPrompt() {
    std::vector<Step> steps;
    for (std::int16_t n = 1; n <= 10; ++n) {
        steps.push_back({Event::Counted, Next::SilentRestart, n});
    }
    steps.push_back({Event::Counted, Next::Prompt, 0});
    return steps;
}

std::vector<PolicyCase> policyCases() {
    std::vector<PolicyCase> cases;
    cases.push_back({"TenSilentRestartsThenThePrompt", tenSilentThenPrompt()});

    // After the prompt the count has started again: ten more silent restarts.
    std::vector<Step> twice = tenSilentThenPrompt();
    const std::vector<Step> again = tenSilentThenPrompt();
    twice.insert(twice.end(), again.begin(), again.end());
    cases.push_back({"ThePromptStartsTheCountAgain", twice});

    // Established lifts the count from 1 straight to 10, where ten silent restarts would have left
    // it, so the next failure prompts. That prompt clears the count, and the failure after it is
    // silent again with a count of 1.
    cases.push_back({"AnEstablishedRadioIsAskedAboutAtOnce",
                     {{Event::Counted, Next::SilentRestart, 1},
                      {Event::Established, Next::Prompt, 10},
                      {Event::Counted, Next::Prompt, 0},
                      {Event::Counted, Next::SilentRestart, 1}}});

    // Established leaves the count at 10, one failure short of a prompt. Reset takes it to 0
    // first, so the run appended below gets all ten silent restarts.
    std::vector<Step> retried = {{Event::Counted, Next::SilentRestart, 1},
                                 {Event::Counted, Next::SilentRestart, 2},
                                 {Event::Established, Next::Prompt, 10},
                                 {Event::Reset, Next::Prompt, 0}};
    const std::vector<Step> fresh = tenSilentThenPrompt();
    retried.insert(retried.end(), fresh.begin(), fresh.end());
    cases.push_back({"ARetryGivesTheHandshakeItsSilentRestartsAgain", retried});
    return cases;
}

class RetryPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(RetryPolicyTest, FollowsTheSequence) {
    RetryPolicy policy;
    ASSERT_EQ(policy.count(), 0);
    int index = 0;
    for (const Step& step : GetParam().steps) {
        // Steps are numbered from 0, so in the first case "step 10" is the eleventh failure, the
        // one that must prompt.
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.event) {
            case Event::Counted:
                EXPECT_EQ(policy.counted(), step.next);
                break;
            case Event::Established:
                policy.established();
                break;
            case Event::Reset:
                policy.reset();
                break;
        }
        EXPECT_EQ(policy.count(), step.countAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, RetryPolicyTest, ::testing::ValuesIn(policyCases()),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace tavrel
