// The main of every test binary: each test case runs inside a runtime of its own, made before
// the fixture and ended after it, so no test sees another's services and none needs a
// teardown order.

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

class FreshRuntimePerTest : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override { testing_support::beginTestRuntime(); }
    void OnTestEnd(const testing::TestInfo&) override { testing_support::endTestRuntime(); }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntimePerTest);
    return RUN_ALL_TESTS();
}
