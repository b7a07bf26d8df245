/*
 * Checks how an error gathers context and prints it, and how Result passes context on. Each
 * context call puts a new message on top and pushes the former one into the causes, outermost
 * first.
 */
#include "support/error.hpp"

#include <gtest/gtest.h>

namespace zarovadav2 {
namespace {

TEST(ErrorRender, MessageAlone) {
  EXPECT_EQ(support::Error("Unknown pack option: -x").render(), "Unknown pack option: -x");
}

TEST(ErrorRender, SingleCauseIndentedByFourSpaces) {
  support::Error e =
      support::Error("No such file or directory").context("Failed to read prompt.txt");
  EXPECT_EQ(e.render(), "Failed to read prompt.txt\n\nCaused by:\n    No such file or directory");
}

// The index is right-aligned in five columns, so 0 follows four spaces; a lone cause has the same
// indent but no number.
TEST(ErrorRender, SeveralCausesNumberedInFiveColumns) {
  support::Error e = support::Error("root").context("middle").context("top");
  EXPECT_EQ(e.render(), "top\n\nCaused by:\n    0: middle\n    1: root");
}

TEST(ErrorRootCause, IsTheInnermostCauseElseTheMessage) {
  EXPECT_EQ(support::Error("alone").root_cause(), "alone");
  EXPECT_EQ(support::Error("root").context("middle").context("top").root_cause(), "root");
  // with_cause works the other way round from context: the message stays "top" and the new text
  // goes beneath it.
  EXPECT_EQ(support::Error("top").with_cause("errno text").root_cause(), "errno text");
}

TEST(ResultContext, AddsContextOnlyToErrors) {
  support::Result<int> good = 3;
  // A good result passes through context with its value 3 unchanged.
  EXPECT_EQ(std::move(good).context("x").value(), 3);
  support::Result<int> bad = support::Error("inner");
  support::Result<int> wrapped = std::move(bad).context("outer");
  ASSERT_FALSE(wrapped.ok());
  EXPECT_EQ(wrapped.error().message(), "outer");
  EXPECT_EQ(wrapped.error().causes(), std::vector<std::string>{"inner"});
  support::Result<void> none = support::Error("v");
  EXPECT_EQ(std::move(none).context("w").error().render(), "w\n\nCaused by:\n    v");
}

}  // namespace
}  // namespace zarovadav2
