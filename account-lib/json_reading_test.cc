// Every text that comes from outside is read by one reader with one set of rules: an uplink from
// MQTT, a device record, an account server's answer and an element of its stream of gateways give
// the same answer for the same text. The account paths go through the client against a scripted
// server on loopback.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account-lib/account.h"
#include "account-lib/records.h"
#include "app-sdk/device.h"
#include "core/event_data.h"
#include "core/json_fields.h"
#include "core/messages.h"
#include "testing/accountserver/account_server.h"

namespace trevalon::account {
namespace {

using testkit::accountserver::AccountServer;
using testkit::accountserver::Reply;

// What a path read: its error, its text field and the two texts of its object field.
struct Read {
  // An empty error means success. The order of the four members matters, because the cases and
  // readers fill them by position.
  std::string error;
  std::string s;
  std::string a;
  std::string b;
};

// One way in. In the texts of the cases, $s stands for the key of a text field, $S for that key
// in capitals, $o for the key of an object whose two text keys are $a and $b.
struct Path {
  std::string name;
  std::string s, o, a, b;
  // Arrays and objects that the path itself opens around the text.
  int depth;
  // Takes a text already passed through Fill() and returns what was read, so the tests need not
  // know which record or server call lies behind it.
  std::function<Read(const std::string& text)> read;
};

std::string Fill(std::string text, const Path& path) {
  std::string upper = path.s;
  // Raises only the ASCII letters, so "hardware_serial" becomes "HARDWARE_SERIAL" with its
  // underscore kept.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const std::pair<std::string, std::string> names[] = {
      {"$s", path.s}, {"$S", upper}, {"$o", path.o}, {"$a", path.a}, {"$b", path.b}};
  for (const auto& [from, to] : names) {
    // The search goes on after the inserted key, so a replacement is not scanned again for the
    // same placeholder. For the uplink path, {"$s":"1"} becomes {"hardware_serial":"1"}.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

class JSONReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = AccountServer::Start({});
    ASSERT_TRUE(started.ok()) << started.error().Text();
    // One server serves the whole suite. Ownership leaves the smart pointer for the static member
    // here, and TearDownTestSuite() deletes it.
    server_ = std::move(*started).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  std::vector<Path> Paths() const {
    auto account = account::Account::New(server_->Address());
    account->WithLogger(log::Noop());
    return {
        {"MQTT uplink",
         "hardware_serial",
         "attributes",
         "a",
         "b",
         0,
         [](const std::string& text) {
           // The fields are returned even when there is an error, so this path and the device path
           // show whether a failed read left anything behind. The account paths return empty texts
           // on an error, because they have no record to look at.
           core::UplinkMessage up;
           Error err = up.UnmarshalJSON(text);
           return Read{err.Text(), up.HardwareSerial, up.Attributes["a"], up.Attributes["b"]};
         }},
        {"device record",
         "description",
         "attributes",
         "a",
         "b",
         0,
         [](const std::string& text) {
           sdk::Device device;
           Error err = sdk::UnmarshalJSON(text, device);
           return Read{
               err.Text(), device.Description, device.Attributes["a"], device.Attributes["b"]};
         }},
        {"account answer",
         "username",
         "name",
         "first",
         "last",
         0,
         [account](const std::string& text) {
           // The reply is scripted just before each request, so every text gets its own answer
           // from the one server.
           server_->On("GET", "/api/v2/users/me", Reply::JSON(text));
           auto profile = account->Profile();
           if (!profile.ok()) {
             // The operation names itself before the reader's error.
             std::string error = profile.error().Text();
             constexpr std::string_view kOperation = "Could not get user profile: ";
             if (error.starts_with(kOperation)) error.erase(0, kOperation.size());
             return Read{error, "", "", ""};
           }
           // An answer without a name gives empty first and last texts, which matches a missing
           // attribute on the other paths.
           const account::Name name = profile->Name.value_or(account::Name{});
           return Read{"", profile->Username, name.First, name.Last};
         }},
        // The element is read alone, so the stream is left open after it.
        {"account stream",
         "router",
         "attributes",
         "brand",
         "model",
         1,
         [account](const std::string& text) {
           // The opening bracket is the one level that this path's depth of 1 counts.
           server_->On("GET", "/api/v2/gateways", Reply::JSON("[" + text));
           auto stream = account->StreamGateways();
           if (!stream.ok()) return Read{stream.error().Text(), "", "", ""};
           auto gateway = stream->Next();
           // Closes before the element's result is looked at, so both outcomes below leave the
           // stream closed. The result of closing is dropped, as the test is about the element
           // alone.
           static_cast<void>(stream->Close());
           if (!gateway.ok()) return Read{gateway.error().Text(), "", "", ""};
           return Read{"", gateway->Router, gateway->Attributes.Brand, gateway->Attributes.Model};
         }},
    };
  }

  static AccountServer* server_;
};

AccountServer* JSONReading::server_ = nullptr;

// An object nested `levels` deep in all, counting the arrays and objects that the path opens.
std::string Nested(int levels, const Path& path) {
  // Takes off the object written here and whatever the path opens. For 1000 levels, a path of
  // depth 0 gets 999 arrays inside the object; the stream, of depth 1, gets 998.
  const int inner = levels - path.depth - 1;
  return Fill(R"({"$s":"v","x":)", path) + std::string(static_cast<std::size_t>(inner), '[') +
         std::string(static_cast<std::size_t>(inner), ']') + "}";
}

TEST_F(JSONReading, EveryPathGivesTheSameAnswer) {
  // U+FFFD in UTF-8, the replacement character expected wherever a text holds invalid bytes or a
  // lone surrogate.
  const std::string kFFFD = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::string text;
    Read want;
  };
  const Case cases[] = {
      {"a key given twice: the last wins", R"({"$s":"1","$s":"2"})", {"", "2", "", ""}},
      {"a key in another case", R"({"$S":"1"})", {"", "1", "", ""}},
      {"the exact key, then the last in another case",
       R"({"$s":"1","$S":"2","$s":"3"})",
       {"", "3", "", ""}},
      {"an object given twice merges", R"({"$o":{"$a":"1"},"$o":{"$b":"2"}})", {"", "", "1", "2"}},
      {"a key given twice inside an object",
       R"({"$o":{"$a":"1","$b":"2","$a":"3"}})",
       {"", "", "3", "2"}},
      {"escapes",
       R"({"$s":"\"\\\/\b\f\n\r\t\u00e9\u20AC"})",
       {"", "\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC", "", ""}},
      {"a surrogate pair", R"({"$s":"\ud83d\ude00"})", {"", "\xF0\x9F\x98\x80", "", ""}},
      {"a lone high surrogate before a pair",
       R"({"$s":"\ud800\ud83d\ude00"})",
       {"", kFFFD + "\xF0\x9F\x98\x80", "", ""}},
      {"a lone low surrogate", R"({"$s":"\udc00x"})", {"", kFFFD + "x", "", ""}},
      {"a high surrogate before another escape",
       R"({"$s":"\ud800\u0041\ud800\n"})",
       {"", kFFFD + "A" + kFFFD + "\n", "", ""}},
      {"a high surrogate at the end", R"({"$s":"\udbff"})", {"", kFFFD, "", ""}},
      {"valid UTF-8",
       "{\"$s\":\"\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
       {"", "\xE2\x82\xAC\xF0\x9F\x98\x80", "", ""}},
      {"a byte that begins nothing",
       "{\"$s\":\"a\xFF"
       "b\"}",
       {"", "a" + kFFFD + "b", "", ""}},
      {"a cut sequence", "{\"$s\":\"\xE2\x82x\"}", {"", kFFFD + kFFFD + "x", "", ""}},
      {"an encoded surrogate", "{\"$s\":\"\xED\xA0\x80\"}", {"", kFFFD + kFFFD + kFFFD, "", ""}},
      {"an overlong form", "{\"$s\":\"\xC0\xAF\"}", {"", kFFFD + kFFFD, "", ""}},
      {"past U+10FFFF",
       "{\"$s\":\"\xF4\x90\x80\x80\"}",
       {"", kFFFD + kFFFD + kFFFD + kFFFD, "", ""}},
      {"invalid UTF-8 in a key", "{\"\xFF\":\"x\",\"$s\":\"v\"}", {"", "v", "", ""}},
      {"a byte-order mark",
       "\xEF\xBB\xBF{\"$s\":\"v\"}",
       {"json: invalid character '\xC3\xAF' looking for beginning of value", "", "", ""}},
      {"a control character in a string",
       "{\"$s\":\"a\nb\"}",
       {"json: invalid character '\\n' in string literal", "", "", ""}},
      {"a malformed text changes nothing",
       R"({"$s":"v","$o":{"$a":"1"},"x":[1,]})",
       {"json: invalid character ']' looking for beginning of value", "", "", ""}},
      {"a cut text changes nothing",
       R"({"$s":"v","$o":{"$a":"1"})",
       {"unexpected EOF", "", "", ""}},
      {"a bad escape",
       R"({"$s":"\x"})",
       {"json: invalid character 'x' in string escape code", "", "", ""}},
      {"a bad \\u escape after a high surrogate",
       R"({"$s":"\ud800\u12G4"})",
       {"json: invalid character 'G' in \\u hexadecimal character escape", "", "", ""}},
  };
  for (const Path& path : Paths()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(path.name + ": " + c.name);
      // The expected texts hold no placeholders, so only the input is filled in; one table then
      // serves paths with different keys.
      const Read got = path.read(Fill(c.text, path));
      EXPECT_EQ(got.error, c.want.error);
      EXPECT_EQ(got.s, c.want.s);
      EXPECT_EQ(got.a, c.want.a);
      EXPECT_EQ(got.b, c.want.b);
    }
    SCOPED_TRACE(path.name + ": nesting");
    // The limit is checked from both sides: 1000 levels are read and 1001 are refused, with the
    // levels a path adds itself included.
    EXPECT_EQ(path.read(Nested(1000, path)).s, "v");
    EXPECT_EQ(path.read(Nested(1001, path)).error, "json: exceeded max depth");
  }
}

// The texts about what stands around the one value: a stream's elements stand between others, so
// these hold for the whole answers only.
TEST_F(JSONReading, AWholeTextIsOneValue) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A text with no value at all, empty or only white space, gives "EOF", unlike the "unexpected
  // EOF" of a value cut short. White space after the value is accepted; anything else there is
  // named in the error.
  const Case cases[] = {
      {"", "EOF"},
      {" \t\r\n", "EOF"},
      {R"({"$s":"v"} x)", "json: invalid character 'x' after top-level value"},
      {R"({"$s":"v"} {})", "json: invalid character '{' after top-level value"},
      {"{\"$s\":\"v\"} \x01", "json: invalid character '\\x01' after top-level value"},
      {R"({"$s":"v"})"
       " \r\n\t",
       ""},
  };
  for (const Path& path : Paths()) {
    // Skips the stream, whose text is placed inside an array and so is not a whole answer.
    if (path.depth != 0) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(path.name + ": " + c.text);
      const Read got = path.read(Fill(c.text, path));
      EXPECT_EQ(got.error, c.error);
      // The value before the stray character is valid, yet nothing of it may be stored: the whole
      // text has to pass first.
      EXPECT_EQ(got.s, c.error.empty() ? "v" : "");
    }
  }
}

// Numbers at the limits of every type: a number is named in errors as written (cut when long),
// rounded once to its type, zero when too small for a float and an error when too large.
TEST(JSONNumbers, ReadAtTheLimitsOfTheirTypes) {
  // Reads the number into a member of the type; the member's value, or the error.
  using Reader = std::function<std::string(const std::string& number)>;
  // Puts the number between two pieces of JSON, so "255" with the port pieces is read as
  // {"port":255}. The pieces and the getter are captured by copy because the returned reader
  // outlives this call.
  auto uplink = [](const std::string& before, const std::string& after, auto get) -> Reader {
    return [=](const std::string& number) {
      core::UplinkMessage up;
      Error err = up.UnmarshalJSON(before + number + after);
      return err ? err.Text() : fmt::format("{}", get(up));
    };
  };
  auto config = [](const std::string& key, auto get) -> Reader {
    return [=](const std::string& number) {
      core::DownlinkEventData data;
      Error err = data.UnmarshalJSON(R"({"config":{")" + key + R"(":)" + number + "}}");
      // Config is dereferenced only when the read succeeded; after an error the text is returned
      // instead.
      return err ? err.Text() : fmt::format("{}", get(*data.Config));
    };
  };
  const Reader uint8 = uplink(R"({"port":)", "}", [](auto& up) { return up.FPort; });
  const Reader uint32 = uplink(R"({"counter":)", "}", [](auto& up) { return up.FCnt; });
  const Reader float32 =
      uplink(R"({"metadata":{"frequency":)", "}}", [](auto& up) { return up.Metadata.Frequency; });
  // Payload fields have no fixed type, so the number is read as a generic JSON value and then
  // fetched as a double.
  const Reader any = uplink(R"({"payload_fields":{"x":)", "}}", [](auto& up) {
    return up.PayloadFields.at("x").template get<double>();
  });
  const Reader int64 = config("power", [](auto& c) { return c.Power; });
  const Reader uint64 = config("counter", [](auto& c) { return c.FCnt; });
  // Goes through the device record, whose int32 error names neither the number nor the field; the
  // rows below expect that shorter text.
  const Reader int32 = [](const std::string& number) {
    sdk::Device device;
    Error err = sdk::UnmarshalJSON(R"({"altitude":)" + number + "}", device);
    return err ? err.Text() : fmt::format("{}", device.Altitude);
  };
  const Reader float64 = [](const std::string& number) {
    account::Gateway gateway;
    Error err = core::json::Unmarshal(R"({"altitude":)" + number + "}", gateway);
    return err ? err.Text() : fmt::format("{}", gateway.Altitude);
  };
  auto field = [](std::string number, std::string where) {
    return fmt::format("json: cannot unmarshal number {} into field {}", number, where);
  };
  // 101 digits, long enough to be cut: the error shows the first 64, a 1 and 63 zeros, followed by
  // the full length.
  const std::string long_number = "1" + std::string(100, '0');
  struct Row {
    const Reader* reader;
    std::string number;
    std::string want;
  };
  // Integers must be written plainly: 1.0 and 3e2 are refused, and -0 is refused for uint8 but
  // read as 0 for int64. The float32 rows sit on rounding edges. 3.4028235677973366e38 is just
  // below halfway between the largest float and 2^128 and rounds down, while the next row
  // overflows. 16777217.000000001 must give 16777218; rounding to a double first would drop the
  // tail, leave a tie and give 16777216. Numbers too small become zero and keep their sign, even
  // with an exponent beyond 64 bits.
  const Row rows[] = {
      {&uint8, "0", "0"},
      {&uint8, "255", "255"},
      {&uint8, "256", field("256", "UplinkMessage.port of type uint8")},
      {&uint8, "-1", field("-1", "UplinkMessage.port of type uint8")},
      {&uint8, "-0", field("-0", "UplinkMessage.port of type uint8")},
      {&uint8, "3e2", field("3e2", "UplinkMessage.port of type uint8")},
      {&uint8, "1.0", field("1.0", "UplinkMessage.port of type uint8")},
      {&uint8,
       long_number,
       field("1" + std::string(63, '0') + "... (101 bytes)", "UplinkMessage.port of type uint8")},
      {&uint32, "4294967295", "4294967295"},
      {&uint32, "4294967296", field("4294967296", "UplinkMessage.counter of type uint32")},
      {&int32, "-2147483648", "-2147483648"},
      {&int32, "2147483647", "2147483647"},
      {&int32, "2147483648", "json: cannot unmarshal number into value of type int32"},
      {&int32, "-2147483649", "json: cannot unmarshal number into value of type int32"},
      {&int64, "-9223372036854775808", "-9223372036854775808"},
      {&int64, "9223372036854775807", "9223372036854775807"},
      {&int64, "-0", "0"},
      {&int64,
       "9223372036854775808",
       field("9223372036854775808", "DownlinkEventConfigInfo.power of type int64")},
      {&uint64, "18446744073709551615", "18446744073709551615"},
      {&uint64,
       "18446744073709551616",
       field("18446744073709551616", "DownlinkEventConfigInfo.counter of type uint64")},
      {&float32, "3.4028234663852886e38", "3.4028235e+38"},
      {&float32, "3.4028235677973366e38", "3.4028235e+38"},
      {&float32,
       "3.4028235677973367e38",
       field("3.4028235677973367e38", "Metadata.frequency of type float32")},
      {&float32, "1e39", field("1e39", "Metadata.frequency of type float32")},
      {&float32, "16777217.000000001", "16777218"},
      {&float32, "1.4e-45", "1e-45"},
      {&float32, "1e-46", "0"},
      {&float32, "868.1", "868.1"},
      {&float64, "1.7976931348623157e308", "1.7976931348623157e+308"},
      {&float64,
       "1.7976931348623159e308",
       field("1.7976931348623159e308", "Gateway.altitude of type float64")},
      {&float64, "5e-324", "5e-324"},
      {&float64, "1e-400", "0"},
      {&float64, "-1e-400", "-0"},
      {&float64, "0.1e-99999999999999999999", "0"},
      {&float64, "1e400", field("1e400", "Gateway.altitude of type float64")},
      {&any, "1e-400", "0"},
      {&any,
       "-1e400",
       field("-1e400", "UplinkMessage.payload_fields of type map[string]interface {}")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    // Values and errors are compared as text, which lets one table hold every type and tells -0
    // from 0.
    EXPECT_EQ((*row.reader)(row.number), row.want);
  }
}

}  // namespace
}  // namespace trevalon::account
