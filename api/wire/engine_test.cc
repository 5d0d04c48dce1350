/*
 * Tests the wire engine, which derives encoding, decoding, size, text form, comparison and reset
 * of a message from a compile-time field table. Small message structs come first, then a SchemaOf
 * specialisation for each that ties field numbers and kinds to its members, and then the Engine
 * instantiations. The tests decode literal hex or encode messages built by hand, and check exact
 * bytes, exact error texts and the state a failure leaves behind. Many start from Full(), whose
 * values are repeated in the expected bytes and texts, so a change there must be carried into
 * them.
 */
#include "api/wire/engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/test_bytes.h"

namespace trevalon::api::wire {
namespace enginetest {

// Both start as an Error that tests false, which means no error, until InitTestPackage gives them
// values. Their static storage is what lets the constexpr package below hold their addresses.
Error ErrInvalidLengthTest;
Error ErrIntOverflowTest;
// Holding pointers keeps the schemas compile-time constants although the errors they report are
// made at run time.
constexpr Package kTestPackage{.invalid_length = &ErrInvalidLengthTest,
                               .int_overflow = &ErrIntOverflowTest,
                               .file = {},
                               .name = "test"};

// Called before each test but effective once: a second call finds ErrInvalidLengthTest already
// holding an error and leaves both alone. The two are set together, so testing one is enough.
void InitTestPackage() {
  if (!ErrInvalidLengthTest) SetDecodingErrors(ErrInvalidLengthTest, ErrIntOverflowTest);
}

// An identifier of N bytes with the shape of the core identifier types.
template <std::size_t N>
struct FakeID {
  std::array<std::uint8_t, N> bytes{};

  std::size_t Size() const { return N; }
  // Writes N bytes without looking at the size of the span, so the caller must pass one of at
  // least N bytes.
  Result<std::size_t> MarshalTo(std::span<std::uint8_t> out) const {
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return N;
  }
  Error Unmarshal(std::span<const std::uint8_t> in) {
    // Clearing comes before the length check, so a failed decoding leaves the identifier zero
    // instead of its former value. FailedIdentifierStaysZeroAndPresent relies on this order.
    bytes = {};
    if (in.size() != N) return Error::New("vkl/core: Invalid length for Fake" + std::to_string(N));
    std::copy(in.begin(), in.end(), bytes.begin());
    return Error();
  }
  // An all-zero identifier gives the empty text, which is why expected texts contain "AppEUI:,"
  // and lists such as "[ABCD ]". Other values give two capital hex digits per byte, so {0xAB,
  // 0xCD} becomes ABCD.
  std::string String() const {
    bool zero = true;
    for (auto b : bytes) zero = zero && b == 0;
    if (zero) return "";
    std::string s;
    // Room for two hex digits and the terminating null that snprintf writes.
    char buf[3];
    for (auto b : bytes) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      s += buf;
    }
    return s;
  }
  bool operator==(const FakeID&) const = default;
};
using EUI = FakeID<8>;
using Nonce = FakeID<2>;

enum class Color : std::int32_t { kRed = 0, kGreen = 1 };
// A field may hold a number that this table lacks: a Shade of 0 prints as RED, one of 9 prints as
// 9.
constexpr EnumValue kColorValues[] = {{"RED", 0}, {"GREEN", 1}};

struct Inner {
  TREVALON_MESSAGE(Inner)
  static constexpr std::string_view kTypeName = "test.Inner";
  std::uint32_t A = 0;
  std::string B{};
};

struct Choice_Inner {
  TREVALON_MESSAGE(Choice_Inner)
  static constexpr std::string_view kTypeName = "test.Choice_Inner";
  // The member has the same name as its type, so the type must be written with its namespace here.
  Owned<enginetest::Inner> Inner{};
};
struct Choice_Name {
  TREVALON_MESSAGE(Choice_Name)
  static constexpr std::string_view kTypeName = "test.Choice_Name";
  std::string Name{};
};

struct Everything {
  TREVALON_MESSAGE(Everything)
  static constexpr std::string_view kTypeName = "test.Everything";
  EUI AppEUI{};
  std::optional<EUI> DevEUI{};
  std::vector<Nonce> Nonces{};
  std::string Text{};
  std::vector<std::uint8_t> Raw{};
  std::uint32_t Count = 0;
  std::int32_t Altitude = 0;
  std::int64_t LastSeen = 0;
  bool On = false;
  Color Shade = Color::kRed;
  float Latitude = 0;
  enginetest::Inner Header{};
  Owned<enginetest::Inner> Extra{};
  // Items and Values have the same C++ type and differ only in their schema kind: an element of
  // Items prints as &Inner{A:0,B:v,}, while one of Values prints as {0 v}.
  List<enginetest::Inner> Items{};
  List<enginetest::Inner> Values{};
  std::vector<std::string> Words{};
  std::vector<std::uint32_t> Freq{};
  std::map<std::string, std::string> Attributes{};
  // Index 0 means that nothing is chosen, 1 is Choice_Inner and 2 is Choice_Name; tests check
  // these indexes directly. The field numbers come from the schemas of the alternatives, not from
  // this position.
  std::variant<std::monostate, Choice_Inner, Choice_Name> Choice{};
  // Absent and present-but-empty count as equal, and neither is written, so a round trip turns an
  // empty value into an absent one.
  std::optional<std::vector<std::uint8_t>> Payload{};
};

struct Qualified {
  TREVALON_MESSAGE(Qualified)
  static constexpr std::string_view kTypeName = "test.Qualified";
  Owned<enginetest::Inner> Sub{};
  // The member named List would hide the template of that name, hence the wire:: in front of it.
  wire::List<enginetest::Inner> List{};
  enginetest::Inner Value{};
  enginetest::Inner Carried{};
};

struct Ordered {
  TREVALON_MESSAGE(Ordered)
  static constexpr std::string_view kTypeName = "test.Ordered";
  std::string B{};  // declared first, numbered second
  std::string A{};
};

// A recursive message, as a trace with its parents is.
struct Tree {
  TREVALON_MESSAGE(Tree)
  static constexpr std::string_view kTypeName = "test.Tree";
  std::uint32_t Value = 0;
  // Tree is still incomplete at this point and cannot contain itself by value, so both recursive
  // members reach it through a holder.
  Owned<Tree> Child{};
  List<Tree> Children{};
};

// A message that shares the messages it follows by reference, as a trace shares its parents.
struct Linked {
  TREVALON_MESSAGE(Linked)
  static constexpr std::string_view kTypeName = "test.Linked";
  std::uint32_t Value = 0;
  SharedList<Linked> Parents{};
};

// A message that holds one of those, as a broker message holds its trace.
struct Holder {
  TREVALON_MESSAGE(Holder)
  static constexpr std::string_view kTypeName = "test.Holder";
  Owned<Linked> Link{};
};

}  // namespace enginetest

using namespace enginetest;

template <>
struct SchemaOf<Inner> {
  static constexpr auto kValue =
      MakeSchema<Inner>("Inner", kTestPackage, Uint32(1, "A", &Inner::A), Text(2, "B", &Inner::B));
};
template <>
struct SchemaOf<Choice_Inner> {
  // Number 30 with wire type 2 gives the key 30 * 8 + 2 = 242, which is F2 01 as a varint. The
  // same sum for number 31 below gives FA 01.
  static constexpr auto kValue = MakeSchema<Choice_Inner>(
      "Choice_Inner", kTestPackage, OptionalMessage(30, "Inner", &Choice_Inner::Inner));
};
template <>
struct SchemaOf<Choice_Name> {
  static constexpr auto kValue = MakeSchema<Choice_Name>(
      "Choice_Name", kTestPackage, Text(31, "Name", &Choice_Name::Name, Presence::kAlways));
};
template <>
struct SchemaOf<Everything> {
  // Row order matters here: it is the order in which fields are written and printed, and
  // FieldTable indexes the rows by position. ErrorName replaces the message name in decoding
  // errors alone, so those say "All" while the text form still says "Everything".
  static constexpr auto kValue =
      MakeSchema<Everything>("Everything",
                             kTestPackage,
                             Fixed(1, "AppEUI", &Everything::AppEUI),
                             OptionalFixed(2, "DevEUI", &Everything::DevEUI),
                             RepeatedFixed(3, "Nonces", &Everything::Nonces),
                             Text(4, "Text", &Everything::Text),
                             Bytes(5, "Raw", &Everything::Raw),
                             Uint32(6, "Count", &Everything::Count),
                             Int32(7, "Altitude", &Everything::Altitude),
                             Int64(8, "LastSeen", &Everything::LastSeen),
                             Bool(9, "On", &Everything::On),
                             Enum(10, "Shade", &Everything::Shade, kColorValues, "test.Color"),
                             Float(11, "Latitude", &Everything::Latitude),
                             Embedded(12, "Header", &Everything::Header),
                             OptionalMessage(13, "Extra", &Everything::Extra),
                             RepeatedMessage(14, "Items", &Everything::Items),
                             RepeatedRecord(15, "Values", &Everything::Values),
                             RepeatedText(16, "Words", &Everything::Words),
                             PackedUint32(17, "Freq", &Everything::Freq),
                             StringMap(18, "Attributes", &Everything::Attributes),
                             Oneof("Choice", &Everything::Choice),
                             OptionalBytes(200, "Payload", &Everything::Payload))
          .ErrorName("All");
};

template <>
struct SchemaOf<Qualified> {
  // The last argument is the type name that the text form prints for the nested message. The
  // record form and the comparison texts keep plain Inner.
  static constexpr auto kValue =
      MakeSchema<Qualified>("Qualified",
                            kTestPackage,
                            OptionalMessage(1, "Sub", &Qualified::Sub, "other.Inner"),
                            RepeatedMessage(2, "List", &Qualified::List, "other.Inner"),
                            Embedded(3, "Value", &Qualified::Value, "other.Inner"),
                            Carried(4, "Carried", &Qualified::Carried, "other.Inner"));
};
template <>
struct SchemaOf<Ordered> {
  // The rows follow the field numbers, which the wire and the text form use. DeclaredOrder
  // restores the order of the struct members for comparison and the record form.
  static constexpr auto kValue =
      MakeSchema<Ordered>(
          "Ordered", kTestPackage, Text(1, "A", &Ordered::A), Text(2, "B", &Ordered::B))
          .DeclaredOrder({"B", "A"});
};

template <>
struct SchemaOf<Tree> {
  // Child has the key byte 2 * 8 + 2 = 0x12 and Children 3 * 8 + 2 = 0x1A, the two values that
  // tests hand to NestedTrees.
  static constexpr auto kValue = MakeSchema<Tree>("Tree",
                                                  kTestPackage,
                                                  Uint32(1, "Value", &Tree::Value),
                                                  OptionalMessage(2, "Child", &Tree::Child),
                                                  RepeatedMessage(3, "Children", &Tree::Children));
};

template <>
struct SchemaOf<Linked> {
  // Linked uses the same numbers for its value and its nested field as Tree does for Value and
  // Child, so bytes from NestedTrees with key 0x12 decode as either type.
  static constexpr auto kValue = MakeSchema<Linked>("Linked",
                                                    kTestPackage,
                                                    Uint32(1, "Value", &Linked::Value),
                                                    SharedMessages(2, "Parents", &Linked::Parents));
};

template <>
struct SchemaOf<Holder> {
  static constexpr auto kValue =
      MakeSchema<Holder>("Holder", kTestPackage, OptionalMessage(1, "Link", &Holder::Link));
};

// These must stay below the SchemaOf specialisations, because a specialisation has to be declared
// before anything instantiates the template for that type. An explicit instantiation also compiles
// the ordinary members of Engine that no test calls.
template struct Engine<Inner>;
template struct Engine<Linked>;
template struct Engine<Holder>;
template struct Engine<Tree>;
template struct Engine<Qualified>;
template struct Engine<Ordered>;
template struct Engine<Choice_Inner>;
template struct Engine<Choice_Name>;
template struct Engine<Everything>;

namespace {

// Sets every field, and mixes in the values that are easy to lose: a present but zero DevEUI, a
// zero second Nonce, an empty first item, an empty word, a map value that is empty and a present
// but empty Payload.
Everything Full() {
  Everything e;
  e.AppEUI.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  e.DevEUI.emplace();
  e.Nonces = {Nonce{.bytes = {0xAB, 0xCD}}, Nonce{}};
  e.Text = "hi";
  e.Raw = {1, 2};
  e.Count = 300;
  e.Altitude = -1;
  e.LastSeen = 1;
  e.On = true;
  e.Shade = Color::kGreen;
  e.Latitude = 1.5F;
  e.Header.A = 7;
  e.Extra.emplace().B = "x";
  e.Items.resize(2);
  e.Items[1].A = 1;
  e.Values.resize(1);
  e.Values[0].B = "v";
  e.Words = {"abp", ""};
  e.Freq = {1, 2, 3};
  e.Attributes = {{"k", "v"}, {"a", ""}};
  e.Choice = Choice_Name{.Name = "n"};
  e.Payload.emplace();
  return e;
}

class EngineTest : public ::testing::Test {
 protected:
  // Runs ahead of each test body, so the package errors hold values before anything is decoded.
  void SetUp() override { InitTestPackage(); }
};

TEST_F(EngineTest, EncodesEveryKind) {
  Everything e = Full();
  auto bytes = e.Marshal();
  ASSERT_TRUE(bytes.ok());
  // Some of the bytes in detail: Count 300 is AC 02, its low seven bits 0x2C with the continuation
  // bit, then 300 / 128 = 2. Altitude -1 is sign-extended to 64 bits and takes ten bytes. The
  // float 1.5 is 0x3FC00000, low byte first. The map entry for "a" precedes the one for "k"
  // because std::map is sorted, and its empty value is still written as 12 00.
  EXPECT_EQ(
      *bytes,
      core::testkit::HexBytes("0A08 0102030405060708  1208 0000000000000000  1A02 ABCD  1A02 0000"
                              "2202 6869  2A02 0102  30 AC02  38 FFFFFFFFFFFFFFFFFF01  40 01  48 01"
                              "50 01  5D 0000C03F  6202 0807  6A03 120178  7200  7202 0801"
                              "7A03 120176  8201 03 616270  8201 00  8A01 03 010203"
                              "9201 05 0A0161 1200  9201 06 0A016B 120176  FA01 01 6E"));
  EXPECT_EQ(e.Size(), bytes->size());
  Everything back;
  ASSERT_FALSE(back.Unmarshal(*bytes));
  // VerboseEqual returns an Error, so a false result means that no difference was found. Payload
  // differs in presence between the two messages, yet does not count.
  EXPECT_FALSE(back.VerboseEqual(&e)) << back.VerboseEqual(&e).Text();
  EXPECT_FALSE(back.Payload.has_value()) << "an empty optional byte string is not written";
}

TEST_F(EngineTest, EmptyMessageWritesItsAlwaysFields) {
  Everything e;
  auto bytes = e.Marshal();
  ASSERT_TRUE(bytes.ok());
  // Only AppEUI, a plain fixed field, and Header, an embedded message, are written when they hold
  // nothing: ten bytes for the zero identifier with its key and length, two for the empty header.
  EXPECT_EQ(*bytes, core::testkit::HexBytes("0A08 0000000000000000 6200"));
}

TEST_F(EngineTest, MarshalToNeverWritesPastTheBuffer) {
  Everything e = Full();
  // One byte too short, and filled with a marker value so that a partial write before the failure
  // would show.
  std::vector<std::uint8_t> buf(e.Size() - 1, 0xEE);
  auto r = e.MarshalTo(buf);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ErrShortBuffer());
  EXPECT_EQ(buf, std::vector<std::uint8_t>(e.Size() - 1, 0xEE));
  // With three bytes to spare, the result must be the number of bytes written, not the size of the
  // buffer.
  buf.resize(e.Size() + 3);
  auto n = e.MarshalTo(buf);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, e.Size());
}

TEST_F(EngineTest, DecodingErrors) {
  struct Row {
    const char* name;
    const char* hex;
    const char* text;
  };
  // Negative field number: 82 80 80 80 40 is 2 + 2^34, so the wire type is 2 and the number 2^34 /
  // 8 = 2^31, which is -2147483648 in 32 bits. A bad wire type reads "wrong" on a known field and
  // "illegal" on an unknown one, such as CE 01, field 25 with type 6. For the skipped sizes, 11 +
  // (2^63 - 12) = 2^63 - 1 still fits, so that row fails only for lack of input.
  const Row rows[] = {
      {"illegal tag", "00", "proto: All: illegal tag 0 (wire type 0)"},
      {"illegal tag wire type 2", "02", "proto: All: illegal tag 0 (wire type 2)"},
      {"negative field number", "8280808040", "proto: All: illegal tag -2147483648 (wire type 2)"},
      {"end group", "0C", "proto: All: wiretype end group for non-group"},
      {"end group field 0", "04", "proto: All: wiretype end group for non-group"},
      {"wrong wire type", "0801", "proto: wrong wireType = 0 for field AppEUI"},
      {"wrong wire type 6", "26", "proto: wrong wireType = 6 for field Text"},
      {"wrong wire type in choice", "F001 01", "proto: wrong wireType = 0 for field Inner"},
      {"illegal wire type", "CE01", "proto: illegal wireType 6"},
      {"identifier length", "0A00", "vkl/core: Invalid length for Fake8"},
      {"truncated identifier", "0A080102", "unexpected EOF"},
      {"truncated key", "80", "unexpected EOF"},
      {"truncated float", "5D0000", "unexpected EOF"},
      {"negative length",
       "22 80808080808080808001",
       "proto: negative length found during unmarshaling"},
      {"huge length", "22 FFFFFFFFFFFFFFFF7F", "unexpected EOF"},
      {"long key", "80808080808080808080 01", "proto: integer overflow"},
      {"ten byte key at end", "80808080808080808080", "proto: integer overflow"},
      {"nested error", "6A02 0001", "proto: Inner: illegal tag 0 (wire type 0)"},
      {"packed element cut", "8A01 01 80", "unexpected EOF"},
      {"map entry cut", "9201 03 0A056B", "unexpected EOF"},
      {"group in map entry", "9201 02 0B0C", ""},
      {"skipped group", "D301 0801 D401", ""},
      {"skipped fixed64 cut", "D101 0102", "unexpected EOF"},
      // A skipped field's size, key and length included, must be a signed 64-bit number: here
      // 2 + 9 bytes and a length of 2^63 - 1, then 2^63 - 12, then a negative one.
      {"skipped size past the signed range",
       "D201 FFFFFFFFFFFFFFFF7F",
       "proto: negative length found during unmarshaling"},
      {"skipped size at the signed range's end", "D201 F4FFFFFFFFFFFFFF7F", "unexpected EOF"},
      {"skipped negative length",
       "D201 80808080808080808001",
       "proto: negative length found during unmarshaling"},
      {"skipped size in a group, measured from its own key",
       "D301 D201 FFFFFFFFFFFFFFFF7F",
       "proto: negative length found during unmarshaling"},
      {"skipped size in a map entry",
       "9201 0A 1A FFFFFFFFFFFFFFFF7F",
       "proto: negative length found during unmarshaling"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Everything e;
    Error err = e.Unmarshal(core::testkit::HexBytes(row.hex));
    // An Error without a failure has an empty text, so the rows with "" expect decoding to
    // succeed.
    EXPECT_EQ(err.Text(), row.text);
  }
}

// A number or enumeration is set to zero and takes the groups of its varint as they are read: a
// varint cut off by the end of the input, or too long, leaves the groups read up to there. A
// boolean changes only with a whole varint.
TEST_F(EngineTest, NumbersAfterAFailedVarint) {
  // Each row lists all five numeric fields, so it also proves that a failure in one field leaves
  // the other four untouched.
  struct Row {
    const char* name;
    const char* hex;
    const char* error;
    std::uint32_t count;
    std::int32_t altitude;
    std::int64_t last_seen;
    std::int32_t shade;
    bool on;
  };
  // Full() holds Count 300, Altitude -1, LastSeen 1, Shade 1 and On true.
  const Row rows[] = {
      {"uint32 cut after one group", "30 80", "unexpected EOF", 0, -1, 1, 1, true},
      {"uint32 cut after two groups", "30 8181", "unexpected EOF", 129, -1, 1, 1, true},
      {"uint32 too long, low 32 bits kept",
       "30 FFFFFFFFFFFFFFFFFFFF",
       "proto: integer overflow",
       0xFFFFFFFFU,
       -1,
       1,
       1,
       true},
      {"uint32 too long, followed by more",
       "30 81808080808080808080 0000",
       "proto: integer overflow",
       1,
       -1,
       1,
       1,
       true},
      {"int32 cut", "38 FFFF", "unexpected EOF", 300, 0x3FFF, 1, 1, true},
      {"int64 too long, bit 63 from the tenth byte",
       "40 81808080808080808081",
       "proto: integer overflow",
       300,
       -1,
       std::numeric_limits<std::int64_t>::min() + 1,
       1,
       true},
      {"int64 cut after nine groups",
       "40 808080808080808080",
       "unexpected EOF",
       300,
       -1,
       0,
       1,
       true},
      {"enum cut", "50 82", "unexpected EOF", 300, -1, 1, 2, true},
      {"bool cut keeps its value", "48 80", "unexpected EOF", 300, -1, 1, 1, true},
      {"bool too long keeps its value",
       "48 80808080808080808080",
       "proto: integer overflow",
       300,
       -1,
       1,
       1,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from non-zero values tells a field that was reset from one that was never touched.
    // In "int32 cut", FF FF gives two groups of seven set bits, 0x3FFF, and nothing of the former
    // -1 remains. In "uint32 cut after two groups", 81 81 gives 1 + 128 = 129.
    Everything e = Full();
    EXPECT_EQ(e.Unmarshal(core::testkit::HexBytes(row.hex)).Text(), row.error);
    EXPECT_EQ(e.Count, row.count);
    EXPECT_EQ(e.Altitude, row.altitude);
    EXPECT_EQ(e.LastSeen, row.last_seen);
    EXPECT_EQ(static_cast<std::int32_t>(e.Shade), row.shade);
    EXPECT_EQ(e.On, row.on);
  }
}

TEST_F(EngineTest, ErrorsAreThePackageValues) {
  Everything e;
  // Compares with the error objects of the test package, not just their texts: a schema must
  // report the errors its own Package points to. The end-of-input error below comes from a
  // function without a package and is common to all.
  EXPECT_EQ(e.Unmarshal(core::testkit::HexBytes("80808080808080808080 01")), ErrIntOverflowTest);
  EXPECT_EQ(e.Unmarshal(core::testkit::HexBytes("22 80808080808080808001")), ErrInvalidLengthTest);
  EXPECT_EQ(e.Unmarshal(core::testkit::HexBytes("2202 68")), ErrUnexpectedEOF());
}

TEST_F(EngineTest, GroupsNestAtMostAHundredDeep) {
  // The depths 100 and 101 sit on either side of the limit. The largest shows that input far
  // beyond it ends in the same error.
  for (int depth : {1, 100, 101, 5000}) {
    SCOPED_TRACE(depth);
    std::vector<std::uint8_t> in;
    // The key of field 26 with wire type 3 is 26 * 8 + 3 = 211, or D3 01; the matching end, type
    // 4, is D4 01. Field 26 is not in the schema, so the groups go through the skipping code.
    for (int i = 0; i < depth; ++i) in.insert(in.end(), {0xD3, 0x01});  // start group 26
    for (int i = 0; i < depth; ++i) in.insert(in.end(), {0xD4, 0x01});
    Everything e;
    Error err = e.Unmarshal(in);
    if (depth <= kMaxGroupDepth) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      EXPECT_EQ(err, ErrInvalidLengthTest);
    }
  }
}

// `depth` messages, each the field `key` (a Child or a Children element) of the one before.
std::vector<std::uint8_t> NestedTrees(int depth, std::uint8_t key) {
  // Built from the inside out: the innermost message has Value 1, and each round puts a key and a
  // length in front. Depth 1 with key 0x12 gives 12 02 08 01, depth 2 gives 12 04 12 02 08 01. The
  // result holds depth + 1 messages, the outermost included.
  std::vector<std::uint8_t> in = {0x08, 0x01};
  for (int i = 0; i < depth; ++i) {
    // Reserves the longest possible length prefix, then cuts the vector back to where PutVarint
    // stopped, so the prefix has its shortest form.
    std::vector<std::uint8_t> outer(1 + kMaxVarintLength);
    outer[0] = key;
    outer.resize(static_cast<std::size_t>(PutVarint(outer.data() + 1, in.size()) - outer.data()));
    outer.insert(outer.end(), in.begin(), in.end());
    in = std::move(outer);
  }
  return in;
}

TEST_F(EngineTest, MessagesNestAtMostAHundredDeep) {
  // Both ways of nesting, a single message and a list element, must count towards the same limit.
  for (std::uint8_t key : {std::uint8_t{0x12}, std::uint8_t{0x1A}}) {
    for (int depth : {1, 100, 101, 1000}) {
      SCOPED_TRACE(std::to_string(key) + " " + std::to_string(depth));
      const std::vector<std::uint8_t> in = NestedTrees(depth, key);
      Tree t;
      Error err = t.Unmarshal(in);
      if (depth <= kMaxMessageDepth) {
        ASSERT_FALSE(err) << err.Text();
        // The bytes can match exactly because NestedTrees writes the shortest lengths and the
        // outer messages leave out their zero Value, as the encoder does.
        EXPECT_EQ(*t.Marshal(), in);
      } else {
        EXPECT_EQ(err, ErrInvalidLengthTest);
      }
    }
  }
}

// An entry is a message of its own length: its parts are found by number and wire type.
TEST_F(EngineTest, MapEntriesAreReadByTheirPartsWithinTheirLength) {
  struct Row {
    const char* name;
    const char* hex;
    std::map<std::string, std::string> want;
    const char* error;
  };
  // In "read past the entry" the key claims five bytes, and five do follow in the input, but the
  // entry is only three long: the read must stop at the entry, not at the end of the input. An
  // empty entry still adds the pair of two empty texts, while a failed one adds nothing.
  const Row rows[] = {
      {"value first", "9201 06 120176 0A016B", {{"k", "v"}}, ""},
      {"later part wins", "9201 09 0A0161 0A016B 120176", {{"k", "v"}}, ""},
      {"key only", "9201 03 0A0161", {{"a", ""}}, ""},
      {"empty entry", "9201 00", {{"", ""}}, ""},
      {"other part skipped", "9201 05 1801 0A0161", {{"a", ""}}, ""},
      {"key of another wire type skipped", "9201 05 0801 120176", {{"", "v"}}, ""},
      {"read past the entry", "9201 03 0A056B 6B6B6B6B", {}, "unexpected EOF"},
      {"skip past the entry", "9201 02 1A05 6B6B6B6B6B", {}, "unexpected EOF"},
      {"later entry replaces", "9201 03 0A0161 9201 06 0A0161 120178", {{"a", "x"}}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Everything e;
    Error err = e.Unmarshal(core::testkit::HexBytes(row.hex));
    EXPECT_EQ(err.Text(), row.error);
    EXPECT_EQ(e.Attributes, row.want);
  }
}

// `levels` messages, each the only parent of the one after it; returns the last.
std::shared_ptr<Linked> Chain(int levels) {
  // Built in a loop from the farthest ancestor down, so the depth of the chain does not use up the
  // stack here. The count includes the returned message: Chain(3) is a message, its parent and its
  // grandparent.
  auto top = std::make_shared<Linked>(Linked{.Value = 1});
  for (int i = 1; i < levels; ++i) {
    auto next = std::make_shared<Linked>(Linked{.Value = 1});
    next->Parents = {std::move(top)};
    top = std::move(next);
  }
  return top;
}

TEST_F(EngineTest, SharedMessagesAreWrittenOncePerReference) {
  auto parent = std::make_shared<Linked>(Linked{.Value = 2});
  // The same parent is listed twice, so it is encoded twice as 12 02 08 02, and the two references
  // become separate messages on decoding.
  const Linked child{.Value = 3, .Parents = {parent, parent}};
  EXPECT_EQ(*child.Marshal(), core::testkit::HexBytes("0803 12020802 12020802"));
  EXPECT_EQ(
      child.String(),
      "&Linked{Value:3,Parents:[&Linked{Value:2,Parents:[],} &Linked{Value:2,Parents:[],}],}");
  Linked back;
  ASSERT_FALSE(back.Unmarshal(*child.Marshal()));
  ASSERT_EQ(back.Parents.size(), 2U);
  EXPECT_NE(back.Parents[0], back.Parents[1]) << "decoding makes a message per occurrence";
  // Equality goes by content, so two separate parents match one parent that is referred to twice.
  EXPECT_TRUE(back.Equal(child));
  // A change to a shared message shows in every message that refers to it.
  parent->Value = 4;
  EXPECT_EQ(child.VerboseEqual(back).Text(),
            "Parents this[0](&Linked{Value:4,Parents:[],}) Not Equal "
            "that[0](&Linked{Value:2,Parents:[],})");
  // Decoding appends and keeps a partly decoded element.
  EXPECT_TRUE(back.Unmarshal(core::testkit::HexBytes("1203 0801 00")));
  ASSERT_EQ(back.Parents.size(), 3U);
  EXPECT_EQ(back.Parents[2]->Value, 1U);
}

TEST_F(EngineTest, SharedMessagesDecodeAtMostAHundredDeep) {
  for (int depth : {100, 101, 1000}) {
    SCOPED_TRACE(depth);
    // The key 0x12 stands for Parents here, so each level of the input becomes one more ancestor.
    const std::vector<std::uint8_t> in = NestedTrees(depth, 0x12);
    Linked l;
    Error err = l.Unmarshal(in);
    if (depth <= kMaxMessageDepth) {
      ASSERT_FALSE(err) << err.Text();
      EXPECT_EQ(*l.Marshal(), in);
    } else {
      EXPECT_EQ(err, ErrInvalidLengthTest);
      // What the failed decoding left is a chain that the walks take whole.
      EXPECT_TRUE(l.Marshal().ok());
    }
  }
}

// Chains made in memory may be longer than decoding accepts: every walk stops at the bound.
TEST_F(EngineTest, WalksThroughSharedMessagesStopAtAHundredLevels) {
  // A chain of kMaxMessageDepth + 1 messages has exactly kMaxMessageDepth nested levels, since the
  // outermost one is not nested. One more message is the first case past the bound, and the very
  // long chain shows that a walk stops there instead of recursing to the end.
  for (int levels : {kMaxMessageDepth + 1, kMaxMessageDepth + 2, 200000}) {
    SCOPED_TRACE(levels);
    const std::shared_ptr<Linked> chain = Chain(levels);
    // A second chain with the same content but no common objects, so that comparing the two has to
    // walk them.
    const std::shared_ptr<Linked> other = Chain(levels);
    if (levels == kMaxMessageDepth + 1) {
      // A hundred levels of parents above the message: what decoding accepts, written whole.
      auto bytes = chain->Marshal();
      ASSERT_TRUE(bytes.ok()) << bytes.error().Text();
      EXPECT_EQ(bytes->size(), chain->Size());
      Linked back;
      ASSERT_FALSE(back.Unmarshal(*bytes));
      EXPECT_TRUE(back.Equal(*chain));
      EXPECT_TRUE(chain->Equal(*other));
      EXPECT_EQ(chain->String().find("..."), std::string::npos);
      continue;
    }
    EXPECT_EQ(chain->Size(), Chain(kMaxMessageDepth + 1)->Size()) << "counted up to the bound";
    EXPECT_EQ(chain->Marshal().error(), ErrNestedTooDeep());
    // The buffer is larger than the computed size, so the expected failure can only come from the
    // depth and not from a short buffer.
    std::vector<std::uint8_t> buf(chain->Size() + 8, 0xEE);
    EXPECT_EQ(chain->MarshalTo(buf).error(), ErrNestedTooDeep());
    EXPECT_EQ(buf, std::vector<std::uint8_t>(buf.size(), 0xEE)) << "nothing is written";
    // A message whose parents are the very same objects is equal without a walk down the chain,
    // which is why this holds even beyond the bound while the comparison with the separate copy
    // does not.
    EXPECT_TRUE(chain->Equal(*chain)) << "the same shared messages";
    EXPECT_FALSE(chain->Equal(*other)) << "equality past the bound is not established";
    EXPECT_TRUE(chain->VerboseEqual(*other));
    const std::string text = chain->String();
    EXPECT_NE(text.find("Parents:[...]"), std::string::npos);
    // The next message encodes again: the bound is per walk.
    EXPECT_TRUE(Chain(3)->Marshal().ok());
  }
}

TEST_F(EngineTest, DecodingMerges) {
  Everything e;
  ASSERT_FALSE(
      e.Unmarshal(core::testkit::HexBytes("1A02ABCD 6202 0807 2202 6869 9201 06 0A016B 120176")));
  // Decoding does not reset the message first. The second input appends a nonce, adds B to the
  // header that already has A, and replaces the text and the map value for "k". FA 01 00 selects
  // Choice_Name with an empty name.
  ASSERT_FALSE(e.Unmarshal(
      core::testkit::HexBytes("1A02ABCD 6204 1202 6869 2201 78 9201 06 0A016B 120177 FA01 00")));
  EXPECT_EQ(e.Nonces.size(), 2U);
  EXPECT_EQ(e.Header.A, 7U);
  EXPECT_EQ(e.Header.B, "hi");
  EXPECT_EQ(e.Text, "x");
  EXPECT_EQ(e.Attributes.at("k"), "w");
  ASSERT_EQ(e.Choice.index(), 2U);
  EXPECT_EQ(std::get<Choice_Name>(e.Choice).Name, "");
  // A failing choice member leaves the choice as it was.
  EXPECT_TRUE(e.Unmarshal(core::testkit::HexBytes("F201 01 00")));
  EXPECT_EQ(e.Choice.index(), 2U);
  EXPECT_FALSE(e.Unmarshal(core::testkit::HexBytes("F201 00")));
  ASSERT_EQ(e.Choice.index(), 1U);
  EXPECT_TRUE(std::get<Choice_Inner>(e.Choice).Inner);
}

TEST_F(EngineTest, FieldsInAnyOrderDecodeAlike) {
  Everything want;
  want.Text = "hi";
  want.Count = 300;
  want.Header.A = 7;
  want.Items.resize(2);
  want.Items[0].A = 1;
  want.Items[1].A = 2;
  want.Words = {"a", "b"};
  // The elements of one list keep their order among themselves in each row, as that order is part
  // of the value. For the longer keys, A2 00 is 0x22 with an empty second group, and 82 81 00 is 2
  // + 128 = 130, the same as 82 01.
  const char* const encodings[] = {
      // Table order, as written.
      "2202 6869  30 AC02  6202 0807  7202 0801  7202 0802  8201 0161  8201 0162",
      // Reversed.
      "8201 0161  8201 0162  7202 0801  7202 0802  6202 0807  30 AC02  2202 6869",
      // The elements of the lists between other fields.
      "7202 0801  2202 6869  8201 0161  30 AC02  7202 0802  6202 0807  8201 0162",
      // Earlier values replaced, the embedded message merged.
      "2202 7878  30 05  2202 6869  30 AC02  6202 0801  6202 0807  7202 0801  7202 0802"
      "8201 0161  8201 0162",
      // Keys in a longer form than the shortest.
      "A200 02 6869  B000 AC02  6202 0807  F200 02 0801  7202 0802  8281 00 0161  8201 0162",
      // Unknown fields between the known ones.
      "2202 6869  C801 05  30 AC02  6202 0807  7202 0801  D201 01 00  7202 0802  8201 0161"
      "8201 0162  CD01 01020304",
  };
  for (const char* hex : encodings) {
    Everything got;
    ASSERT_FALSE(got.Unmarshal(core::testkit::HexBytes(hex))) << hex;
    EXPECT_FALSE(got.VerboseEqual(&want)) << hex << ": " << got.VerboseEqual(&want).Text();
  }
}

TEST_F(EngineTest, FailedIdentifierStaysZeroAndPresent) {
  Everything e;
  e.AppEUI.bytes = {1, 1, 1, 1, 1, 1, 1, 1};
  // Three bytes for an identifier of eight: the call fails and the old value is gone.
  EXPECT_TRUE(e.Unmarshal(core::testkit::HexBytes("0A03010203")));
  EXPECT_EQ(e.AppEUI, EUI{});
  EXPECT_TRUE(e.Unmarshal(core::testkit::HexBytes("1203010203")));
  // The optional is made present before its bytes are checked, so it stays present, with a zero
  // value, after the failure. The list below likewise keeps the element it added.
  ASSERT_TRUE(e.DevEUI.has_value());
  EXPECT_EQ(*e.DevEUI, EUI{});
  EXPECT_TRUE(e.Unmarshal(core::testkit::HexBytes("1A00")));
  EXPECT_EQ(e.Nonces.size(), 1U);
}

TEST_F(EngineTest, TextForm) {
  Everything e;
  // Absence prints differently by kind: <nil> for an optional identifier or an unset choice, nil
  // for an optional message and [] for an absent byte string.
  EXPECT_EQ(e.String(),
            "&Everything{AppEUI:,DevEUI:<nil>,Nonces:[],Text:,Raw:[],Count:0,Altitude:0,"
            "LastSeen:0,On:false,Shade:RED,Latitude:0,Header:Inner{A:0,B:,},Extra:nil,Items:[],"
            "Values:[],Words:[],Freq:[],Attributes:map[string]string{},Choice:<nil>,Payload:[],}");
  e = Full();
  e.Shade = static_cast<Color>(9);
  EXPECT_EQ(e.String(),
            "&Everything{AppEUI:0102030405060708,DevEUI:,Nonces:[ABCD ],Text:hi,Raw:[1 2],"
            "Count:300,Altitude:-1,LastSeen:1,On:true,Shade:9,Latitude:1.5,Header:Inner{A:7,B:,},"
            "Extra:&Inner{A:0,B:x,},Items:[&Inner{A:0,B:,} &Inner{A:1,B:,}],Values:[{0 v}],"
            "Words:[abp ],Freq:[1 2 3],Attributes:map[string]string{a: ,k: v,},"
            "Choice:&Choice_Name{Name:n,},Payload:[],}");
  e.Choice = Choice_Inner{};
  std::string record;
  // Appends to the given string. The record form has values without field names, separated by
  // single spaces, so the present but zero DevEUI shows as two spaces in a row. Embedded messages
  // take the record form too, while optional ones keep the named form with &.
  Engine<Everything>::AppendRecord(e, record);
  EXPECT_EQ(record,
            "{0102030405060708  [ABCD ] hi [1 2] 300 -1 1 true 9 1.5 {7 } &Inner{A:0,B:x,} "
            "[&Inner{A:0,B:,} &Inner{A:1,B:,}] [{0 v}] [abp ] [1 2 3] map[a: k:v] "
            "&Choice_Inner{Inner:nil,} []}");
  EXPECT_EQ(String<Everything>(nullptr), "nil");
}

TEST_F(EngineTest, VerboseEqualNamesTheFirstDifference) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(Everything&);
    const char* text;
  };
  // Each change is made to the left side, so "this" shows the changed value and "that" the one
  // from Full(). For lists and maps the counts are compared first, and a difference there is
  // reported as two numbers without any element.
  const Row rows[] = {
      {"fixed",
       [](Everything& e) { e.AppEUI = {}; },
       "AppEUI this() Not Equal that(0102030405060708)"},
      {"optional here only",
       [](Everything& e) { e.DevEUI.reset(); },
       "DevEUI this(<nil>) Not Equal that()"},
      {"list length",
       [](Everything& e) { e.Nonces.pop_back(); },
       "Nonces this(1) Not Equal that(2)"},
      {"list element",
       [](Everything& e) { e.Nonces[1].bytes[0] = 1; },
       "Nonces this[1](0100) Not Equal that[1]()"},
      {"bytes", [](Everything& e) { e.Raw.clear(); }, "Raw this([]) Not Equal that([1 2])"},
      {"embedded in record form",
       [](Everything& e) { e.Header.B = "z"; },
       "Header this({7 z}) Not Equal that({7 })"},
      {"optional message",
       [](Everything& e) { e.Extra.reset(); },
       "Extra this(nil) Not Equal that(&Inner{A:0,B:x,})"},
      {"message list element",
       [](Everything& e) { e.Items[0].A = 5; },
       "Items this[0](&Inner{A:5,B:,}) Not Equal that[0](&Inner{A:0,B:,})"},
      {"record list element",
       [](Everything& e) { e.Values[0].A = 5; },
       "Values this[0]({5 v}) Not Equal that[0]({0 v})"},
      {"map count",
       [](Everything& e) { e.Attributes.erase("a"); },
       "Attributes this(1) Not Equal that(2)"},
      {"map key missing there",
       [](Everything& e) {
         // Both maps have two entries, so the counts agree and the keys decide. The value of "b"
         // is empty, yet the maps differ: a key that is missing on the other side is not the same
         // as one with an empty value, although both print as nothing.
         e.Attributes = {{"k", "v"}, {"b", ""}};
       },
       "Attributes this[b]() Not Equal that[b]()"},
      {"map value",
       [](Everything& e) { e.Attributes["k"] = "w"; },
       "Attributes this[k](w) Not Equal that[k](v)"},
      {"choice unset",
       [](Everything& e) { e.Choice = {}; },
       "this.Choice == nil && that1.Choice != nil"},
      {"choice other member",
       [](Everything& e) { e.Choice = Choice_Inner{}; },
       "that is not of type *Choice_Inner"},
      {"choice member differs",
       [](Everything& e) { std::get<Choice_Name>(e.Choice).Name = "m"; },
       "Name this(m) Not Equal that(n)"},
      {"payload absent equals empty", [](Everything& e) { e.Payload.reset(); }, ""},
  };
  const Everything that = Full();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Everything e = Full();
    row.change(e);
    const Error err = e.VerboseEqual(&that);
    EXPECT_EQ(err.Text(), row.text);
    EXPECT_FALSE(err.Where().has_value()) << "a difference is a plain error, its text alone";
    // Equal and VerboseEqual must agree in each row; an empty expected text stands for equality.
    EXPECT_EQ(e.Equal(&that), std::string(row.text).empty());
  }
  Everything e = Full();
  // The opposite direction needs its own check, since the message depends on which side lacks the
  // value: a DevEUI missing on the left reads "this(<nil>) Not Equal that()", one missing on the
  // right gives the text below.
  Everything missing = Full();
  missing.DevEUI.reset();
  EXPECT_EQ(e.VerboseEqual(&missing).Text(), "this.DevEUI != nil && that1.DevEUI == nil");
  EXPECT_FALSE(e.Equal(&missing));
  Everything unset = Full();
  unset.Choice = {};
  EXPECT_EQ(e.VerboseEqual(&unset).Text(), "this.Choice != nil && that1.Choice == nil");
}

TEST_F(EngineTest, ComparisonOfAbsentMessages) {
  Everything e;
  // A literal nullptr and a null pointer typed as a message give different texts, so the typed one
  // needs a variable.
  const Everything* none = nullptr;
  EXPECT_EQ(e.VerboseEqual(nullptr).Text(), "that == nil && this != nil");
  EXPECT_EQ(e.VerboseEqual(none).Text(), "that is type *Everything but is nil && this != nil");
  EXPECT_EQ(VerboseEqual(none, &e).Text(),
            "that is type *Everything but is not nil && this == nil");
  for (const Error& err : {e.VerboseEqual(nullptr), e.VerboseEqual(none), VerboseEqual(none, &e)}) {
    EXPECT_FALSE(err.Where().has_value()) << err.Text();
  }
  // Two absent messages are equal, whereas an absent one differs even from a message with no field
  // set.
  EXPECT_FALSE(VerboseEqual(none, none));
  EXPECT_TRUE(Equal(none, none));
  EXPECT_FALSE(Equal(none, &e));
  EXPECT_FALSE(e.Equal(nullptr));
  EXPECT_TRUE(e.Equal(Everything{}));
}

TEST_F(EngineTest, FloatsCompareNumerically) {
  Everything a, b;
  // Negative zero equals zero numerically, so it is both equal to the default and left out of the
  // encoding; its sign is lost in a round trip.
  a.Latitude = -0.0F;
  EXPECT_TRUE(a.Equal(&b));
  EXPECT_EQ(a.Size(), Everything{}.Size()) << "negative zero is left out";
  a.Latitude = std::numeric_limits<float>::quiet_NaN();
  // NaN is unequal to itself, so the message is not even equal to itself, and comparing a message
  // with its own address must not be cut short. Being unequal to zero as well, NaN is written,
  // with one key byte and four value bytes.
  EXPECT_FALSE(a.Equal(&a));
  EXPECT_EQ(a.Size(), Everything{}.Size() + 5) << "NaN is written";
}

TEST_F(EngineTest, TruncationSweep) {
  auto bytes = *Full().Marshal();
  // Prefixes that end between top-level fields decode; every other prefix is cut off.
  std::vector<std::size_t> boundaries;
  // Walks the encoding with the engine's own Reader to find where each top-level field ends. The
  // start of the field is noted before its key is read, because SkipField takes both the start and
  // the key.
  Reader r(bytes);
  while (!r.AtEnd()) {
    const std::uint8_t* field = r.Position();
    std::uint64_t key = 0;
    ASSERT_EQ(r.ReadVarint(key), Status::kOk);
    ASSERT_FALSE(r.SkipField(field, key, kTestPackage));
    boundaries.push_back(static_cast<std::size_t>(r.Position() - bytes.data()));
  }
  // Takes each proper prefix, from the empty one up to all but the last byte. The full encoding is
  // a boundary too but lies outside the loop.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    Everything e;
    Error err = e.Unmarshal(std::span(bytes).first(n));
    const bool boundary =
        n == 0 || std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
    if (boundary) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      EXPECT_EQ(err, ErrUnexpectedEOF()) << err.Text();
      // The message stays consistent: it encodes and decodes as what was decoded so far.
      Everything again;
      EXPECT_FALSE(again.Unmarshal(*e.Marshal()));
      EXPECT_TRUE(again.Equal(&e));
    }
  }
}

TEST_F(EngineTest, QualifiedNamesOnlyInTheTextForm) {
  Qualified q;
  q.Sub.emplace().A = 1;
  q.List.resize(2);
  // In a list, only the first element gets the qualified name. Value prints without & because it
  // is embedded, while Carried, also held by value, prints with it like an optional message.
  EXPECT_EQ(q.String(),
            "&Qualified{Sub:&other.Inner{A:1,B:,},List:[&other.Inner{A:0,B:,} &Inner{A:0,B:,}],"
            "Value:other.Inner{A:0,B:,},Carried:&other.Inner{A:0,B:,},}");
  Qualified r = q;
  r.Sub.reset();
  EXPECT_EQ(q.VerboseEqual(r).Text(), "Sub this(&Inner{A:1,B:,}) Not Equal that(nil)");
  std::string record;
  Engine<Qualified>::AppendRecord(q, record);
  EXPECT_EQ(record, "{&Inner{A:1,B:,} [&Inner{A:0,B:,} &Inner{A:0,B:,}] {0 } &Inner{A:0,B:,}}");
  // A carried message is always written and its differences show its own text form.
  Qualified c;
  // The keys are 3 * 8 + 2 = 0x1A for Value and 4 * 8 + 2 = 0x22 for Carried, each with length
  // zero; the absent Sub and the empty List write nothing.
  EXPECT_EQ(*c.Marshal(), core::testkit::HexBytes("1A00 2200"));
  c.Carried.A = 2;
  EXPECT_EQ(c.VerboseEqual(Qualified()).Text(),
            "Carried this(&Inner{A:2,B:,}) Not Equal that(&Inner{A:0,B:,})");
}

TEST_F(EngineTest, DeclaredOrderRulesComparisonNotWireOrText) {
  Ordered a, b;
  a.A = "1";
  a.B = "2";
  // Both fields differ, and B is reported because it is declared first, although A has the lower
  // number.
  EXPECT_EQ(a.VerboseEqual(b).Text(), "B this(2) Not Equal that()");
  EXPECT_EQ(a.String(), "&Ordered{A:1,B:2,}");
  EXPECT_EQ(*a.Marshal(), core::testkit::HexBytes("0A0131 120132"));
  std::string record;
  Engine<Ordered>::AppendRecord(a, record);
  EXPECT_EQ(record, "{2 1}");
}

TEST_F(EngineTest, ResetEmpties) {
  Everything e = Full();
  e.Reset();
  EXPECT_TRUE(e.Equal(Everything{}));
  // Equality alone would not prove that the optional message and the choice are really absent, so
  // their state is checked as well.
  EXPECT_FALSE(e.Extra);
  EXPECT_EQ(e.Choice.index(), 0U);
  // A message made absent and present again, by decoding or by hand, is empty: nothing of what
  // it held before comes back, and a copy of the absent one is absent.
  EXPECT_FALSE(Everything(e).Extra);
  ASSERT_FALSE(e.Unmarshal(core::testkit::HexBytes("6A 00")));
  ASSERT_TRUE(e.Extra);
  EXPECT_TRUE(e.Extra->Equal(Inner{}));
  e.Extra->A = 5;
  e.Extra = nullptr;
  EXPECT_FALSE(e.Extra);
  EXPECT_TRUE(e.Extra.emplace().Equal(Inner{}));
  e.Extra->B = "y";
  EXPECT_TRUE(e.Extra.emplace().Equal(Inner{}));
}

// Making a message absent lets go at once of what it held, messages shared by reference among
// them; the empty storage of the owned message alone is kept and taken by the next decoding.
TEST_F(EngineTest, AbsentMessagesReleaseWhatTheyHeld) {
  struct Row {
    const char* name;
    // Each function must leave Link absent in its own way; the checks after it are the same for
    // all rows.
    void (*absent)(Holder&);
  };
  const Row rows[] = {
      {"Reset", [](Holder& h) { h.Reset(); }},
      {"set to null", [](Holder& h) { h.Link = nullptr; }},
      {"reset", [](Holder& h) { h.Link.reset(); }},
      {"twice",
       [](Holder& h) {
         h.Link.reset();
         h.Link.emplace().Value = 1;
         h.Reset();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto parent = std::make_shared<Linked>(Linked{.Value = 2});
    Holder h;
    h.Link.emplace().Parents = {parent, parent};
    // Remembered as an address only, to be compared after the next decoding. It must not be read
    // through while Link is absent.
    const Linked* storage = h.Link.get();
    // One reference is the local variable, the other two are the entries in Parents.
    EXPECT_EQ(parent.use_count(), 3);
    row.absent(h);
    EXPECT_FALSE(h.Link);
    // Back to the local reference alone: the kept storage must not hold on to the parents, or
    // their memory would live on behind an absent message.
    EXPECT_EQ(parent.use_count(), 1);
    ASSERT_FALSE(h.Unmarshal(core::testkit::HexBytes("0A02 0803")));
    ASSERT_TRUE(h.Link);
    EXPECT_EQ(h.Link.get(), storage) << "the owned storage is reused";
    EXPECT_EQ(h.Link->Value, 3U);
    EXPECT_TRUE(h.Link->Parents.empty());
    h.Link->Parents = {parent};
    EXPECT_EQ(parent.use_count(), 2);
    h.Link.emplace();
    EXPECT_EQ(parent.use_count(), 1) << "emplace empties the present message";
  }
}

// A list of messages emptied by Reset keeps its elements' storage: decoding into the reset message
// fills the same texts again, and what they held before does not come back.
TEST_F(EngineTest, ResetListsKeepTheirElementsStorage) {
  // Each item is 20 bytes: a key, a length and a text of 18. That is more than the 15 characters
  // libstdc++ keeps inside the string object, so there data() points to a separate allocation.
  const std::vector<std::uint8_t> two = core::testkit::HexBytes(
      "7214 1212 3031323334353637383930313233343536 37"
      "7214 1212 3031323334353637383930313233343536 38");
  Everything e;
  ASSERT_FALSE(e.Unmarshal(two));
  ASSERT_EQ(e.Items.size(), 2U);
  // A set, because the test does not ask which element gets which storage back, only that the same
  // two are in use.
  std::set<const char*> storage = {e.Items[0].B.data(), e.Items[1].B.data()};
  e.Reset();
  EXPECT_TRUE(e.Items.empty());
  EXPECT_TRUE(e.Equal(Everything{}));
  // Two empty items, so any text found afterwards could only be a leftover of the earlier
  // decoding.
  ASSERT_FALSE(e.Unmarshal(core::testkit::HexBytes("7200 7200")));
  ASSERT_EQ(e.Items.size(), 2U);
  EXPECT_EQ(e.Items[0].B, "");
  EXPECT_EQ(e.Items[1].B, "");
  EXPECT_EQ(std::set<const char*>({e.Items[0].B.data(), e.Items[1].B.data()}), storage);
  // A copy holds the elements alone.
  Everything copy = e;
  EXPECT_TRUE(copy.Equal(e));
  EXPECT_EQ(copy.Items.size(), 2U);
}

// A byte string decoded again takes its new bytes into the storage it holds.
TEST_F(EngineTest, BytesDecodedAgainReuseTheirStorage) {
  struct Row {
    const char* name;
    const char* first;
    const char* again;
    const std::uint8_t* (*data)(const Everything&);
  };
  // The first input ends after the length 0x28, which is 40; the loop adds the forty bytes
  // themselves. The second holds three bytes under the same key.
  const Row rows[] = {
      {"bytes", "2A28", "2A03 090A0B", [](const Everything& e) { return e.Raw.data(); }},
      {"optional bytes",
       "C20C28",
       "C20C03 090A0B",
       [](const Everything& e) { return e.Payload->data(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Forty bytes first, so that a new allocation for the three after would not land on them.
    std::vector<std::uint8_t> first = core::testkit::HexBytes(row.first);
    first.resize(first.size() + 40, 0x5A);
    Everything e;
    ASSERT_FALSE(e.Unmarshal(first));
    const std::uint8_t* storage = row.data(e);
    ASSERT_FALSE(e.Unmarshal(core::testkit::HexBytes(row.again)));
    EXPECT_EQ(row.data(e), storage);
    Everything want;
    // Decoding into a fresh message gives the reference: the three bytes replace the forty rather
    // than being added to them or leaving a tail.
    ASSERT_FALSE(want.Unmarshal(core::testkit::HexBytes(row.again)));
    EXPECT_TRUE(e.Equal(want));
  }
}

TEST_F(EngineTest, CopiesAreDeep) {
  Everything e = Full();
  // Full() chooses Choice_Name, which owns no message, so the choice is changed to cover an owned
  // message inside the variant as well as the plain one in Extra.
  e.Choice = Choice_Inner{.Inner = Owned<Inner>(Inner{.A = 1})};
  Everything copy = e;
  copy.Extra->B = "other";
  std::get<Choice_Inner>(copy.Choice).Inner->A = 2;
  EXPECT_EQ(e.Extra->B, "x");
  EXPECT_EQ(std::get<Choice_Inner>(e.Choice).Inner->A, 1U);
}

TEST_F(EngineTest, GettersWorkOnAbsentMessages) {
  const Everything* none = nullptr;
  // Both getters accept a null message and answer with the empty value of the field. GetValue also
  // looks through the optional or owning holder, so it yields an EUI or an Inner and not the
  // holder.
  EXPECT_EQ(Get<&Everything::Text>(none), "");
  EXPECT_EQ(GetValue<&Everything::DevEUI>(none), EUI{});
  Everything e = Full();
  EXPECT_EQ(Get<&Everything::Count>(&e), 300U);
  EXPECT_EQ(GetValue<&Everything::Extra>(&e).B, "x");
}

TEST_F(EngineTest, FieldTable) {
  auto fields = FieldsOf<Everything>();
  // 18 plain rows, two members of the choice and Payload make 21: the choice itself has no row but
  // is named in those of its members. Positions start at 0 and are not field numbers, so row 12 is
  // number 13, Extra, and row 18 is number 30.
  ASSERT_EQ(fields.size(), 21U);
  EXPECT_EQ(fields[0].fixed_length, 8U);
  EXPECT_EQ(fields[12].type_name, "test.Inner");
  EXPECT_EQ(fields[18].oneof, "Choice");
  EXPECT_EQ(fields[18].number, 30U);
  EXPECT_EQ(fields[19].name, "Name");
  EXPECT_EQ(fields[20].kind, FieldKind::kOptionalBytes);
  EXPECT_EQ(fields[20].kind_name, "optional bytes");
  EXPECT_EQ(fields[16].kind_name, "packed uint32");
}

}  // namespace
}  // namespace trevalon::api::wire
