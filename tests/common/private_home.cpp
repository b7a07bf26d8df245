#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "common/temp_dir.hpp"

namespace {

// Opening a folder saves the settings under HOME; a test run started by hand must not touch the
// user's own settings file.
class PrivateHome : public testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<testing_support::TempDir>();
    setenv("HOME", home_->path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_->path() / ".config").c_str(), 1);
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<testing_support::TempDir> home_;
};

const testing::Environment* const kPrivateHome = testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace
