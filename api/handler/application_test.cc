/*
 * Pins down the wire bytes, error texts, comparison order, text form, validation and getters of
 * Application and ApplicationIdentifier. Several tests start from Full(), which sets every field,
 * and then alter a copy or compare it with fixed bytes. An error value tests as false on success,
 * so ASSERT_FALSE and EXPECT_FALSE around Unmarshal or Validate expect that nothing failed.
 */
#include "api/handler/application.h"

#include <gtest/gtest.h>

#include "api/handler/init.h"
#include "core/test_bytes.h"

namespace trevalon::api::handler {
namespace {

using core::testkit::HexBytes;

class ApplicationTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so Init has to tolerate repeated calls in one process.
  void SetUp() override { Init(); }
};

// The values all differ from each other, so a field that is written, read or printed in another's
// place changes the result.
Application Full() {
  Application a;
  a.AppID = "a";
  a.PayloadFormat = "custom";
  a.Decoder = "d";
  a.Converter = "c";
  a.Validator = "v";
  a.Encoder = "e";
  a.RegisterOnJoinAccessKey = "k";
  return a;
}

TEST_F(ApplicationTest, Encodings) {
  ApplicationIdentifier id{.AppID = "ab"};
  // A key byte is the field number times eight plus the wire type: 0A is 1 * 8 + 2, followed by
  // the length 02 and the letters "ab".
  EXPECT_EQ(*id.Marshal(), HexBytes("0A02 6162"));
  EXPECT_EQ(*ApplicationIdentifier().Marshal(), HexBytes(""));
  ApplicationIdentifier empty;
  ASSERT_FALSE(empty.Unmarshal({}));
  EXPECT_TRUE(empty.Equal(ApplicationIdentifier()));
  // Number order on the wire: PayloadFormat (6) after Encoder (5).
  const auto bytes = HexBytes("0A0161 120164 1A0163 220176 2A0165 3206 637573746F6D 3A016B");
  EXPECT_EQ(*Full().Marshal(), bytes);
  // Five fields of three bytes, eight bytes for "custom" and three for the access key make 26.
  EXPECT_EQ(Full().Size(), bytes.size());
  Application back;
  ASSERT_FALSE(back.Unmarshal(bytes));
  EXPECT_TRUE(back.Equal(Full()));
}

TEST_F(ApplicationTest, DecodingErrors) {
  struct Row {
    const char* hex;
    const char* text;
  };
  // 04 is field 0 with wire type 4, and the end-group check answers before the one for tag 0. The
  // rows ending in 01 send a varint where text is expected. 4001 names field 8, which the message
  // does not have, so it is skipped without error.
  const Row rows[] = {
      {"04", "proto: Application: wiretype end group for non-group"},
      {"00", "proto: Application: illegal tag 0 (wire type 0)"},
      {"0801", "proto: wrong wireType = 0 for field AppID"},
      {"1001", "proto: wrong wireType = 0 for field Decoder"},
      {"1801", "proto: wrong wireType = 0 for field Converter"},
      {"2001", "proto: wrong wireType = 0 for field Validator"},
      {"2801", "proto: wrong wireType = 0 for field Encoder"},
      {"3001", "proto: wrong wireType = 0 for field PayloadFormat"},
      {"3801", "proto: wrong wireType = 0 for field RegisterOnJoinAccessKey"},
      {"4001", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hex);
    Application a;
    EXPECT_EQ(a.Unmarshal(HexBytes(row.hex)).Text(), row.text);
  }
  ApplicationIdentifier id;
  // 0C is field 1 with wire type 4: the end group is refused even when the field number is a known
  // one.
  EXPECT_EQ(id.Unmarshal(HexBytes("0C")).Text(),
            "proto: ApplicationIdentifier: wiretype end group for non-group");
  EXPECT_EQ(id.Unmarshal(HexBytes("02")).Text(),
            "proto: ApplicationIdentifier: illegal tag 0 (wire type 2)");
  ASSERT_FALSE(id.Unmarshal(HexBytes("0A0161 0A0162")));
  EXPECT_EQ(id.AppID, "b") << "a later occurrence replaces the earlier one";
}

TEST_F(ApplicationTest, ComparisonFollowsTheDeclarationOrder) {
  Application other = Full();
  // Both fields differ, yet PayloadFormat is the one reported, although its number 6 is above
  // Decoder's 2.
  other.Decoder = "x";
  other.PayloadFormat = "y";
  EXPECT_EQ(Full().VerboseEqual(other).Text(), "PayloadFormat this(custom) Not Equal that(y)");
  other = Full();
  other.RegisterOnJoinAccessKey.clear();
  other.Encoder.clear();
  EXPECT_EQ(Full().VerboseEqual(other).Text(), "Encoder this(e) Not Equal that()");
  other = Full();
  other.RegisterOnJoinAccessKey.clear();
  EXPECT_EQ(Full().VerboseEqual(other).Text(), "RegisterOnJoinAccessKey this(k) Not Equal that()");
  EXPECT_FALSE(Full().Equal(other));
  // A typed null pointer keeps the message type and gets the text that names it; the bare nullptr
  // further down gets the shorter text.
  const Application* none = nullptr;
  EXPECT_EQ(Full().VerboseEqual(none).Text(),
            "that is type *Application but is nil && this != nil");
  // The null is on the left here, where no member function can be called, hence the free function.
  EXPECT_EQ(wire::VerboseEqual(none, &other).Text(),
            "that is type *Application but is not nil && this == nil");
  EXPECT_EQ(Full().VerboseEqual(nullptr).Text(), "that == nil && this != nil");
  const ApplicationIdentifier* no_id = nullptr;
  EXPECT_EQ(ApplicationIdentifier().VerboseEqual(no_id).Text(),
            "that is type *ApplicationIdentifier but is nil && this != nil");
}

TEST_F(ApplicationTest, TextFollowsTheNumbers) {
  EXPECT_EQ(Full().String(),
            "&Application{AppID:a,Decoder:d,Converter:c,Validator:v,Encoder:e,PayloadFormat:custom,"
            "RegisterOnJoinAccessKey:k,}");
  EXPECT_EQ((ApplicationIdentifier{.AppID = "ab"}).String(), "&ApplicationIdentifier{AppID:ab,}");
  EXPECT_EQ(wire::String<Application>(nullptr), "nil");
}

TEST_F(ApplicationTest, Validate) {
  EXPECT_EQ(ApplicationIdentifier().Validate().Text(), "AppID not valid: can not be empty");
  // The capital A alone breaks the ID format.
  EXPECT_EQ((ApplicationIdentifier{.AppID = "App"}).Validate().Text(),
            "AppID not valid: has wrong format. IDs can contain lowercase letters, numbers, dashes "
            "and underscores and should have a maximum length of 36");
  EXPECT_EQ(ApplicationIdentifier().Validate().Kind(), ErrorKind::kInvalidArgument);
  EXPECT_FALSE((ApplicationIdentifier{.AppID = "app_1"}).Validate());
  Application app;
  app.Decoder = "anything";
  EXPECT_EQ(app.Validate().Text(), "AppID not valid: can not be empty");
  app.AppID = "app1";
  app.PayloadFormat = "Not An ID";
  EXPECT_FALSE(app.Validate()) << "only the AppID is checked";
}

TEST_F(ApplicationTest, Getters) {
  const Application* none = nullptr;
  EXPECT_EQ(GetPayloadFormat(none), "");
  EXPECT_EQ(GetRegisterOnJoinAccessKey(none), "");
  EXPECT_EQ(GetAppID(static_cast<const ApplicationIdentifier*>(nullptr)), "");
  const Application a = Full();
  EXPECT_EQ(GetDecoder(&a), "d");
  EXPECT_EQ(GetConverter(&a), "c");
  EXPECT_EQ(GetValidator(&a), "v");
  EXPECT_EQ(GetEncoder(&a), "e");
}

}  // namespace
}  // namespace trevalon::api::handler
