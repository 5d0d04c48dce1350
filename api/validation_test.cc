/*
 * Checks the ID pattern, the two invalid-argument texts and how a value's own check is found and
 * wrapped, using two small structs, one with a Validate method and one without. The Validation
 * fixture calls Init once before its tests, while the first test calls ValidID ahead of Init. The
 * larger tests are tables whose rows carry a trace, so one failing row does not hide the rest. An
 * Error converts to true when it holds a failure, so EXPECT_FALSE on one means success.
 */
#include "api/validation.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/init.h"
#include "api/wire/message.h"
#include "utils/errors/errors.h"

namespace trevalon::api {
namespace {

using errors::GetErrType;
using errors::kInvalidArgument;

// A self-checking message whose check fails when DevID is empty.
struct Checked {
  std::string DevID;
  Error Validate() const { return NotEmptyAndValidID(DevID, "DevID"); }
};

struct Unchecked {
  int value = 0;
};

static_assert(Validator<Checked>);
static_assert(!Validator<Unchecked>);
// A pointer has no Validate member, so the concept is false for it; Validate and NotNilAndValid
// deal with pointers in a branch and an overload of their own.
static_assert(!Validator<const Checked*>);

// Runs first in the binary, before any suite has started the package.
TEST(ValidationWithoutInit, ValidIDRunsTheStartUpItself) {
  // ValidID has to answer correctly before Init has run, and Init called afterwards must leave it
  // working.
  EXPECT_TRUE(ValidID("ab"));
  Init();
  EXPECT_FALSE(ValidID("a"));
}

class Validation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Init(); }
};

TEST_F(Validation, ValidIDFollowsThePatternsLimits) {
  struct Row {
    std::string id;
    bool valid;
  };
  const std::string letters36(36, 'a');
  // 36 letters joined by 35 dashes: one first letter and 35 groups of dash and letter, the most
  // ValidID accepts. The rows add one more group, bare or dashed, to reach the 36 groups it
  // refuses.
  std::string dashed71;
  for (int i = 0; i < 36; ++i) {
    if (i > 0) dashed71 += '-';
    dashed71 += static_cast<char>('a' + i % 26);
  }
  ASSERT_EQ(dashed71.size(), 71u);
  // "ab-" fails because ValidID steps over the dash and is at the end, "a--b" because a second
  // dash follows the first. The NUL row passes its length, or the string would stop at "a". The
  // last literal is split because a "b" right after \xa4 would be read as another hex digit.
  const std::vector<Row> rows = {
      {"ab", true},
      {"a-b", true},
      {"a_b", true},
      {"0a", true},
      {"my-app_01", true},
      {letters36, true},
      {dashed71, true},
      {"a", false},
      {"", false},
      {"Ab", false},
      {"-ab", false},
      {"ab-", false},
      {"a--b", false},
      {"a-_b", false},
      {"a.b", false},
      {"ab\n", false},
      {letters36 + "a", false},
      {dashed71 + "-a", false},
      {"ab cd", false},
      {std::string("a\0b", 3), false},
      {"\xc3\xa4"
       "b",
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("'" + row.id + "'");
    EXPECT_EQ(ValidID(row.id), row.valid);
  }
}

TEST_F(Validation, NotEmptyAndValidID) {
  EXPECT_FALSE(NotEmptyAndValidID("my-device", "DevID"));

  Error empty = NotEmptyAndValidID("", "DevID");
  EXPECT_EQ(empty.Text(), "DevID not valid: can not be empty");
  EXPECT_EQ(GetErrType(empty), kInvalidArgument);
  EXPECT_EQ(empty.Field1(), "DevID");
  EXPECT_EQ(empty.Field2(), "can not be empty");

  Error wrong = NotEmptyAndValidID("My-Device", "AppID");
  EXPECT_EQ(wrong.Text(),
            "AppID not valid: has wrong format. IDs can contain lowercase letters, numbers, dashes "
            "and underscores and should have a maximum length of 36");
  EXPECT_EQ(GetErrType(wrong), kInvalidArgument);
}

TEST_F(Validation, ValidateCallsTheValuesOwnCheck) {
  EXPECT_EQ(Validate(Checked{}).Text(), "DevID not valid: can not be empty");
  EXPECT_FALSE(Validate(Checked{"dev"}));
  EXPECT_FALSE(Validate(Unchecked{}));
  EXPECT_FALSE(Validate(42));
  const Checked bad;
  EXPECT_EQ(Validate(&bad).Text(), "DevID not valid: can not be empty");
}

TEST_F(Validation, NotNilAndValid) {
  const Checked bad;
  const Checked good{"dev"};
  // Not const, so the pointer overload is also instantiated with plain Checked.
  Checked mutable_bad;

  struct Row {
    std::string name;
    Error err;
    std::string text;
  };
  // An absent value gives the bare "not valid" text, a present but failing one gets "Invalid
  // LoRaWANDevice: " before its own error, and an empty text stands for success.
  const std::vector<Row> rows = {
      {"null pointer",
       NotNilAndValid(static_cast<const Checked*>(nullptr), "LoRaWANDevice"),
       "LoRaWANDevice not valid: can not be empty"},
      {"nullptr",
       NotNilAndValid(nullptr, "LoRaWANDevice"),
       "LoRaWANDevice not valid: can not be empty"},
      {"empty unique_ptr",
       NotNilAndValid(std::unique_ptr<Checked>(), "LoRaWANDevice"),
       "LoRaWANDevice not valid: can not be empty"},
      {"empty optional",
       NotNilAndValid(std::optional<Checked>(), "LoRaWANDevice"),
       "LoRaWANDevice not valid: can not be empty"},
      {"failing pointer",
       NotNilAndValid(&bad, "LoRaWANDevice"),
       "Invalid LoRaWANDevice: DevID not valid: can not be empty"},
      {"failing mutable pointer",
       NotNilAndValid(&mutable_bad, "LoRaWANDevice"),
       "Invalid LoRaWANDevice: DevID not valid: can not be empty"},
      {"failing value",
       NotNilAndValid(bad, "LoRaWANDevice"),
       "Invalid LoRaWANDevice: DevID not valid: can not be empty"},
      {"failing unique_ptr",
       NotNilAndValid(std::make_unique<Checked>(), "LoRaWANDevice"),
       "Invalid LoRaWANDevice: DevID not valid: can not be empty"},
      {"empty Owned",
       NotNilAndValid(wire::Owned<Checked>(), "LoRaWANDevice"),
       "LoRaWANDevice not valid: can not be empty"},
      {"failing Owned",
       NotNilAndValid(wire::Owned<Checked>(Checked{}), "LoRaWANDevice"),
       "Invalid LoRaWANDevice: DevID not valid: can not be empty"},
      {"failing optional",
       NotNilAndValid(std::optional<Checked>(Checked{}), "LoRaWANDevice"),
       "Invalid LoRaWANDevice: DevID not valid: can not be empty"},
      {"passing pointer", NotNilAndValid(&good, "LoRaWANDevice"), ""},
      {"passing value", NotNilAndValid(good, "LoRaWANDevice"), ""},
      {"not a validator", NotNilAndValid(Unchecked{}, "Other"), ""},
      {"not a validator by pointer", NotNilAndValid(std::make_shared<Unchecked>(), "Other"), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.err.Text(), row.text);
    if (!row.text.empty()) {
      EXPECT_EQ(GetErrType(row.err), kInvalidArgument);
    }
  }

  // Wrapping must keep the inner error reachable: Cause returns the DevID failure without the
  // prefix.
  Error wrapped = NotNilAndValid(bad, "LoRaWANDevice");
  EXPECT_EQ(wrapped.Cause().Text(), "DevID not valid: can not be empty");
}

}  // namespace
}  // namespace trevalon::api
