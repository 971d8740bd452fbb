// Every variable of a test's ENVIRONMENT list reaches the test, not only the first: the
// leak checker's settings are the second and third variables of several tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "<unset>";
}

TEST(HarnessEnvironment, EveryVariableOfTheListIsSet) {
  EXPECT_EQ(variable("KORVEL_HARNESS_FIRST"), "one");
  EXPECT_EQ(variable("KORVEL_HARNESS_SECOND"), "two=2:three");
}

}  // namespace
