/*
 * Tests the trace message and its operations: encoding both ways, decoding errors, merging,
 * comparison, text, and the calls that record and list events. A fixture runs Init() before each
 * test, so the error values and registrations are in place. Make and Chain build traces in memory,
 * while NestedParents builds the same kind of nesting directly as bytes. The depth tests use both
 * to check that decoding and the in-memory walks agree on where they stop.
 */
#include "api/trace/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/trace/init.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "core/test_bytes.h"

namespace trevalon::api::trace {
namespace {

using core::testkit::HexBytes;

class TraceTest : public ::testing::Test {
 protected:
  // Runs before each test, so Init() is called many times in one process and must tolerate that.
  void SetUp() override { Init(); }
};

std::shared_ptr<Trace> Make(Trace t) { return std::make_shared<Trace>(std::move(t)); }

// `levels` traces, each the only parent of the next; the first has the ID "root". Returns the last.
std::shared_ptr<Trace> Chain(int levels) {
  // Times count up from the root, so the last of n traces has time n - 1 and a trace's time tells
  // its place in the chain.
  auto top = Make({.ID = "root", .Time = 0});
  for (int i = 1; i < levels; ++i) top = Make({.Time = i, .Parents = {top}});
  return top;
}

// The encoding of `depth` traces, each the only parent of the one around it.
std::vector<std::uint8_t> NestedParents(int depth) {
  // The innermost trace holds only the event "e". Each round wraps the bytes so far as the parent
  // of a new trace, so the result decodes to depth + 1 traces.
  std::vector<std::uint8_t> in = HexBytes("2A01 65");
  for (int i = 0; i < depth; ++i) {
    std::vector<std::uint8_t> outer = {0x5A};
    // The length is a varint because it soon outgrows one byte: from 128 bytes of content on it
    // takes two.
    std::uint8_t len[wire::kMaxVarintLength];
    outer.insert(outer.end(), len, wire::PutVarint(len, in.size()));
    outer.insert(outer.end(), in.begin(), in.end());
    in = std::move(outer);
  }
  return in;
}

TEST_F(TraceTest, EncodesAndDecodesBothWays) {
  struct Row {
    const char* name;
    Trace trace;
    const char* hex;
  };
  // A negative time is written in two's complement as a full ten-byte varint. A metadata entry is
  // a small message with the key as field 1 and the value as field 2, and both are written even
  // when empty, unlike the empty texts of the trace itself. An empty parent still takes a key and
  // a zero length, so the number of parents survives.
  const Row rows[] = {
      {"empty", {}, ""},
      {"event only", {.Event = "up"}, "2A02 7570"},
      {"negative time", {.Time = -1}, "10 FFFFFFFFFFFFFFFFFF01"},
      {"metadata entry", {.Metadata = {{"k", "v"}}}, "32 06 0A016B 120176"},
      {"empty key and value", {.Metadata = {{"", ""}}}, "32 04 0A00 1200"},
      {"empty parent", {.Parents = {std::make_shared<Trace>()}}, "5A 00"},
      {"every field",
       {.ID = "x",
        .Time = 5,
        .ServiceID = "s",
        .ServiceName = "n",
        .Event = "up",
        .Metadata = {{"a", "1"}},
        .Parents = {Make({.Event = "p"}), Make({.ID = "r"})}},
       "0A0178 1005 1A0173 22016E 2A027570 3206 0A0161 120131 5A03 2A0170 5A03 0A0172"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto want = HexBytes(row.hex);
    auto bytes = row.trace.Marshal();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, want);
    // Size must agree with the bytes written.
    EXPECT_EQ(row.trace.Size(), want.size());
    Trace back;
    ASSERT_FALSE(back.Unmarshal(want));
    // The result is an error value, so false means that no difference was found.
    EXPECT_FALSE(back.VerboseEqual(row.trace)) << back.VerboseEqual(row.trace).Text();
  }
}

TEST_F(TraceTest, DecodingErrorsAndSkips) {
  struct Row {
    const char* name;
    const char* hex;
    const char* error;
    std::size_t size_after;  // of the decoded trace, when it succeeds
  };
  // An entry with only a key gets an empty value: it encodes again as 32 05 0A0161 1200, seven
  // bytes. The entry read past its end announces three bytes but holds a key of five. Enough bytes
  // follow it in the input, so the case fails only if the entry's own end is respected. Field 7 is
  // unknown to the trace, so its values are skipped and leave a size of 0.
  const Row rows[] = {
      {"key only entry", "32 03 0A0161", "", 7},
      {"entry written value first", "32 06 120176 0A016B", "", 8},
      {"entry read past its end", "32 03 0A056B 6B6B6B6B", "unexpected EOF", 0},
      {"illegal tag", "00", "proto: Trace: illegal tag 0 (wire type 0)", 0},
      {"end group", "04", "proto: Trace: wiretype end group for non-group", 0},
      {"wrong wire type ID", "08 01", "proto: wrong wireType = 0 for field ID", 0},
      {"wrong wire type Time", "12 00", "proto: wrong wireType = 2 for field Time", 0},
      {"wrong wire type Metadata", "30 01", "proto: wrong wireType = 0 for field Metadata", 0},
      {"wrong wire type Parents", "5D 00000000", "proto: wrong wireType = 5 for field Parents", 0},
      {"unknown varint dropped", "38 01", "", 0},
      {"unknown group skipped", "3B 0801 3C", "", 0},
      {"illegal wire type", "3E", "proto: illegal wireType 6", 0},
      {"negative length",
       "0A FFFFFFFFFFFFFFFFFF01",
       "proto: negative length found during unmarshaling",
       0},
      {"length past the end", "0A 05 61", "unexpected EOF", 0},
      {"long varint", "80808080808080808080 01", "proto: integer overflow", 0},
      {"parent's own error", "5A02 0001", "proto: Trace: illegal tag 0 (wire type 0)", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Trace t;
    Error err = t.Unmarshal(HexBytes(row.hex));
    EXPECT_EQ(err.Text(), row.error);
    // A failed decoding may leave part of the input in the trace, so the size is checked only
    // after success.
    if (!err) {
      EXPECT_EQ(t.Size(), row.size_after);
    }
  }
  Trace t;
  // Compared with the package's error values themselves, where the rows above check only the
  // texts.
  EXPECT_EQ(t.Unmarshal(HexBytes("0A FFFFFFFFFFFFFFFFFF01")), ErrInvalidLengthTrace);
  EXPECT_EQ(t.Unmarshal(HexBytes("80808080808080808080 01")), ErrIntOverflowTrace);
  EXPECT_EQ(t.Unmarshal(HexBytes("0A 05 61")), ErrUnexpectedEOF());
}

TEST_F(TraceTest, DecodingMergesIntoWhatTheTraceHolds) {
  // One empty parent, the entry k=v and the event "a". Decoding it twice appends a second parent,
  // while the entry and the event are overwritten with the same values.
  const auto in = HexBytes("5A00 3206 0A016B 120176 2A0161");
  Trace t;
  ASSERT_FALSE(t.Unmarshal(in));
  ASSERT_FALSE(t.Unmarshal(in));
  EXPECT_EQ(t.Parents.size(), 2U);
  EXPECT_EQ(t.Metadata, (std::map<std::string, std::string>{{"k", "v"}}));
  // After a failure the trace keeps what came before, the partly decoded parent included.
  EXPECT_TRUE(t.Unmarshal(HexBytes("2A0162 5A04 2A0163 00")));
  EXPECT_EQ(t.Event, "b");
  // The third parent was linked before its content was decoded. It read the event "c" and then
  // failed on the tag 0.
  ASSERT_EQ(t.Parents.size(), 3U);
  EXPECT_EQ(t.Parents[2]->Event, "c");
}

TEST_F(TraceTest, ParentsDecodeAtMostAHundredLevelsDeep) {
  Trace t;
  // A hundred links make 101 traces, since the outermost trace is not a parent itself.
  const auto hundred = NestedParents(100);
  ASSERT_FALSE(t.Unmarshal(hundred));
  EXPECT_EQ(*t.Marshal(), hundred);
  EXPECT_EQ(Flatten(&t).size(), 101U);
  Trace deeper;
  EXPECT_EQ(deeper.Unmarshal(NestedParents(101)), ErrInvalidLengthTrace);
  EXPECT_TRUE(deeper.Marshal().ok()) << "what the failed decoding left encodes";
}

// Walks of a trace made in memory deeper than decoding accepts stop at the same bound.
TEST_F(TraceTest, WalksOfADeepTraceStopAtAHundredLevels) {
  // The root is at depth 100, the deepest level that the walks still visit.
  const std::shared_ptr<Trace> fits = Chain(101);
  EXPECT_TRUE(fits->Marshal().ok());
  EXPECT_EQ(GetIDs(fits.get()), std::vector<std::string>{"root"});

  const std::shared_ptr<Trace> deep = Chain(150);
  EXPECT_EQ(deep->Marshal().error(), wire::ErrNestedTooDeep());
  // Size stops at the bound as well, so the buffer is too small for the whole chain. The error
  // must still be the one about depth.
  std::vector<std::uint8_t> buf(deep->Size());
  EXPECT_EQ(deep->MarshalTo(buf).error(), wire::ErrNestedTooDeep());
  EXPECT_TRUE(GetIDs(deep.get()).empty()) << "the root is past the bound";
  const auto flat = Flatten(deep.get());
  ASSERT_EQ(flat.size(), 101U);
  // The last trace has time 149 and depth 0, so the trace at depth 100 has time 149 - 100 = 49.
  EXPECT_EQ(flat.front()->Time, 49) << "the oldest trace within the bound";
  EXPECT_EQ(flat.back(), deep.get());
  // At the bound the parents are compared by identity. A trace equals itself, but a second chain
  // with the same content does not count as equal.
  EXPECT_TRUE(deep->Equal(*deep));
  EXPECT_FALSE(deep->Equal(*Chain(150)));
  EXPECT_NE(deep->String().find("Parents:[...]"), std::string::npos);
  const std::string lines = GoString(deep.get());
  // 101 lines are printed, and trimming takes the line feed of the last one.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 100);
  // An event whose only identified ancestor is past the bound gets an identifier of its own.
  EXPECT_TRUE(WithEvent(Chain(100), "e")->ID.empty());
  // The new event adds one level: the root of Chain(100) ends up at depth 100 and is found, that
  // of Chain(101) at depth 101 and is missed.
  EXPECT_FALSE(WithEvent(Chain(101), "e")->ID.empty());
}

TEST_F(TraceTest, VerboseEqualNamesTheFirstDifference) {
  const Trace that{.ID = "i",
                   .Time = 1,
                   .ServiceID = "s",
                   .ServiceName = "n",
                   .Event = "e",
                   .Metadata = {{"a", ""}, {"k", "v"}},
                   .Parents = {Make({.Event = "p"})}};
  // Each row changes one thing in a copy of `that` and gives the text expected for it, empty when
  // nothing differs. The lambdas capture nothing, so they convert to plain function pointers.
  struct Row {
    const char* name;
    void (*change)(Trace&);
    const char* text;
  };
  const Row rows[] = {
      {"equal", [](Trace&) {}, ""},
      {"ID", [](Trace& t) { t.ID = "j"; }, "ID this(j) Not Equal that(i)"},
      {"Time", [](Trace& t) { t.Time = -2; }, "Time this(-2) Not Equal that(1)"},
      {"ServiceID", [](Trace& t) { t.ServiceID.clear(); }, "ServiceID this() Not Equal that(s)"},
      {"ServiceName",
       [](Trace& t) { t.ServiceName = "m"; },
       "ServiceName this(m) Not Equal that(n)"},
      {"Event", [](Trace& t) { t.Event = "f"; }, "Event this(f) Not Equal that(e)"},
      {"entry count", [](Trace& t) { t.Metadata.clear(); }, "Metadata this(0) Not Equal that(2)"},
      {"value",
       [](Trace& t) { t.Metadata["k"] = "w"; },
       "Metadata this[k](w) Not Equal that[k](v)"},
      {"key missing on one side",
       [](Trace& t) {
         // Both maps have two entries, so the count does not settle it. The key b is missing in
         // `that` and prints there as an empty value, which makes both sides of the message look
         // alike. Only a check that the key is present finds the difference.
         t.Metadata = {{"b", ""}, {"k", "v"}};
       },
       "Metadata this[b]() Not Equal that[b]()"},
      {"parent count", [](Trace& t) { t.Parents.clear(); }, "Parents this(0) Not Equal that(1)"},
      {"parent",
       [](Trace& t) { t.Parents = {Make({.Event = "q"})}; },
       "Parents this[0](&Trace{ID:,Time:0,ServiceID:,ServiceName:,Event:q,"
       "Metadata:map[string]string{},Parents:[],}) Not Equal that[0](&Trace{ID:,Time:0,"
       "ServiceID:,ServiceName:,Event:p,Metadata:map[string]string{},Parents:[],})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The copy shares its parents with `that`. The rows replace or clear the list and never change
    // a parent in place, which would alter both sides.
    Trace t = that;
    row.change(t);
    EXPECT_EQ(t.VerboseEqual(that).Text(), row.text);
    // Equal must agree with VerboseEqual on each row.
    EXPECT_EQ(t.Equal(that), std::string(row.text).empty());
  }
  // Two maps of one entry each with different keys and empty values differ.
  const Trace a{.Metadata = {{"a", ""}}};
  EXPECT_FALSE(a.Equal(Trace{.Metadata = {{"b", ""}}}));
}

TEST_F(TraceTest, ComparisonOfAbsentTraces) {
  // A null with a type. The bare nullptr further down selects another overload, whose text does
  // not name the type.
  const Trace* none = nullptr;
  const Trace t;
  EXPECT_TRUE(wire::Equal(none, none));
  EXPECT_FALSE(wire::VerboseEqual(none, none));
  EXPECT_FALSE(t.Equal(nullptr));
  EXPECT_EQ(t.VerboseEqual(nullptr).Text(), "that == nil && this != nil");
  EXPECT_EQ(t.VerboseEqual(none).Text(), "that is type *Trace but is nil && this != nil");
  EXPECT_EQ(wire::VerboseEqual(none, &t).Text(),
            "that is type *Trace but is not nil && this == nil");
}

TEST_F(TraceTest, TextForm) {
  EXPECT_EQ(wire::String<Trace>(nullptr), "nil");
  EXPECT_EQ(Trace{}.String(),
            "&Trace{ID:,Time:0,ServiceID:,ServiceName:,Event:,Metadata:map[string]string{},"
            "Parents:[],}");
  // The entries are given as b, a and print as a, b, because the map keeps its keys in order.
  EXPECT_EQ(
      (Trace{.ID = "x", .Time = 5, .Event = "up", .Metadata = {{"b", "2"}, {"a", "1"}}}).String(),
      "&Trace{ID:x,Time:5,ServiceID:,ServiceName:,Event:up,Metadata:map[string]string{a: "
      "1,b: 2,},Parents:[],}");
  const auto p = Make({.Event = "p"});
  // A parent listed twice is printed in full twice, with a space between the two.
  EXPECT_EQ((Trace{.Parents = {p, p}}).String(),
            "&Trace{ID:,Time:0,ServiceID:,ServiceName:,Event:,Metadata:map[string]string{},"
            "Parents:[&Trace{ID:,Time:0,ServiceID:,ServiceName:,Event:p,Metadata:map[string]string{"
            "},Parents:[],} &Trace{ID:,Time:0,ServiceID:,ServiceName:,Event:p,Metadata:map[string]"
            "string{},Parents:[],}],}");
}

TEST_F(TraceTest, ParentsAreSharedNotCopied) {
  const auto parent = Make({.Event = "p"});
  Trace t{.Parents = {parent}};
  // Copying a trace copies its links, so the copy and the original point to the same parent.
  const Trace copy = t;
  parent->Event = "changed";
  EXPECT_EQ(copy.Parents[0]->Event, "changed");
  t.Reset();
  EXPECT_TRUE(t.Equal(Trace{}));
  EXPECT_EQ(parent->Event, "changed") << "a reset leaves the former parents alone";
  EXPECT_EQ(GetParents(nullptr).size(), 0U);
  EXPECT_EQ(GetTime(nullptr), 0);
  // The change to the parent must not reach the copy's own event, which is still empty.
  EXPECT_EQ(GetEvent(&copy), "");
}

TEST_F(TraceTest, StartUpRegistersTheTypeAndTheSchema) {
  Init();  // a second start-up does nothing
  const wire::MessageType* type = wire::FindType("trace.Trace");
  ASSERT_NE(type, nullptr);
  EXPECT_FALSE(wire::FileDescriptor(kTraceFile).empty());
  EXPECT_EQ(Trace::Descriptor().index, std::vector<int>{0});
  // Equal data pointers show that the descriptor refers to the registered bytes and not to a copy
  // of them.
  EXPECT_EQ(Trace::Descriptor().file.data(), wire::FileDescriptor(kTraceFile).data());
  EXPECT_EQ(ErrInvalidLengthTrace.Text(), "proto: negative length found during unmarshaling");
  EXPECT_EQ(ErrIntOverflowTrace.Text(), "proto: integer overflow");
}

bool IsTraceID(const std::string& id) {
  // 16 bytes are 128 bits, and at six bits a character that rounds up to 22 characters without
  // padding.
  return id.size() == 22 &&
         id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
             std::string::npos;
}

TEST_F(TraceTest, GenIDMakesUnpaddedURLSafeBase64Identifiers) {
  // An existing ID is replaced, not kept.
  Trace a{.ID = "old"}, b;
  GenID(a);
  GenID(b);
  EXPECT_TRUE(IsTraceID(a.ID)) << a.ID;
  EXPECT_TRUE(IsTraceID(b.ID)) << b.ID;
  EXPECT_NE(a.ID, b.ID);
}

// Reads the same clock in the same unit as NewEvent, so the times can be compared directly.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST_F(TraceTest, WithEventStartsATraceOrFollowsOne) {
  const std::int64_t before = Now();
  const auto first = WithEvent(nullptr, "receive");
  const std::int64_t after = Now();
  EXPECT_TRUE(IsTraceID(first->ID)) << first->ID;
  EXPECT_GE(first->Time, before);
  EXPECT_LE(first->Time, after);
  EXPECT_EQ(first->Event, "receive");
  EXPECT_EQ(first->ServiceID, "");
  EXPECT_EQ(first->ServiceName, "");
  EXPECT_TRUE(first->Parents.empty());
  EXPECT_TRUE(first->Metadata.empty());

  const auto identified = Make({.ID = "abc"});
  const auto next = WithEvent(identified, "forward");
  // The parent already has an ID, so the new event gets none and is identified through its
  // ancestry.
  EXPECT_EQ(next->ID, "");
  ASSERT_EQ(next->Parents.size(), 1U);
  EXPECT_EQ(next->Parents[0], identified) << "the trace itself, not a copy";
  EXPECT_EQ(GetIDs(next.get()), std::vector<std::string>{"abc"});
  EXPECT_EQ(WithEvent(next, "again")->ID, "") << "an ancestor has an ID";
  EXPECT_TRUE(IsTraceID(WithEvent(Make({.Parents = {Make({})}}), "e")->ID)) << "none has one";
}

// Has a String() but no conversion to text, so it reaches the first branch of MetadataText.
struct Named {
  std::string String() const { return "named"; }
};

TEST_F(TraceTest, WithEventStoresKeyValuePairsAsText) {
  // The pairs are stored in order, so the second value of "a" wins.
  EXPECT_EQ(WithEvent(nullptr, "e", "a", 1, "a", 2)->Metadata,
            (std::map<std::string, std::string>{{"a", "2"}}));
  const std::string key = "k";
  // Keys go through the same conversion as values: the unsigned 7 becomes the key "7".
  EXPECT_EQ(WithEvent(nullptr, "e", key, -3, "b", true, "f", 1.5, 7u, Named{})->Metadata,
            (std::map<std::string, std::string>{
                {"k", "-3"}, {"b", "true"}, {"f", "1.5"}, {"7", "named"}}));
  const std::vector<std::string> pairs = {"x", "1", "y", "2"};
  // A single further argument is an odd number, which rules out the template. The vector converts
  // to a span and takes the other overload.
  EXPECT_EQ(WithEvent(nullptr, "e", pairs)->Metadata,
            (std::map<std::string, std::string>{{"x", "1"}, {"y", "2"}}));
  // The check runs in a child process, since the panic ends the one it happens in.
  EXPECT_DEATH(WithEvent(nullptr, "e", std::vector<std::string>{"a"}),
               "Got an odd number of key-value pairs");
}

// Whether WithEvent compiles with further arguments of these types.
template <class... A>
constexpr bool kCompiles = requires(const std::shared_ptr<Trace>& t, const A&... a) {
  // When no overload fits, the expression makes the constant false instead of stopping the build,
  // which lets the asserts test for calls that must not compile.
  WithEvent(t, "e", a...);
};
static_assert(kCompiles<>);
static_assert(kCompiles<const char*, int>);
static_assert(!kCompiles<const char*>, "an odd number of key-value arguments does not compile");
static_assert(!kCompiles<const char*, int, std::string>);
// The number of arguments is even here, so it is the type of the value that rules the call out.
static_assert(!kCompiles<const char*, std::vector<int>>, "a value without a text form");

TEST_F(TraceTest, GetIDsListsTheAncestryDepthFirst) {
  EXPECT_TRUE(GetIDs(nullptr).empty());
  const auto root = Make({.ID = "r"});
  // The root is reached through both parents and so is listed twice. The first parent has no ID
  // and adds nothing, which leaves r, then r and b, then t.
  const Trace t{.ID = "t",
                .Parents = {Make({.Parents = {root}}), Make({.ID = "b", .Parents = {root}})}};
  EXPECT_EQ(GetIDs(&t), (std::vector<std::string>{"r", "r", "b", "t"}));
}

TEST_F(TraceTest, FlattenSortsTheAncestryByTime) {
  EXPECT_TRUE(Flatten(nullptr).empty());
  const Trace single{.Time = 3};
  EXPECT_EQ(Flatten(&single), std::vector<const Trace*>{&single});
  const auto earlier = Make({.Time = 1});
  // The new event has the current time, far later than 1.
  const auto later = WithEvent(earlier, "e");
  EXPECT_EQ(Flatten(later.get()), (std::vector<const Trace*>{earlier.get(), later.get()}));
  // The walk meets `earlier` directly and again through `later`, so it appears twice, and sorting
  // puts both in front.
  const Trace shared{.Time = later->Time + 1, .Parents = {earlier, later}};
  EXPECT_EQ(Flatten(&shared),
            (std::vector<const Trace*>{earlier.get(), earlier.get(), later.get(), &shared}));
}

TEST_F(TraceTest, GoStringPrintsOneLinePerEvent) {
  EXPECT_EQ(GoString(nullptr), "");
  const Trace single{.Time = 0, .Event = "e"};
  // The empty service name and ID leave only the separators, hence three spaces between the bars.
  EXPECT_EQ(GoString(&single), "0 |   | e");
  const auto receive = Make({.Time = 100, .Event = "receive"});
  const Trace forward{
      .Time = 200, .Event = "forward", .Metadata = {{"gw", "a"}}, .Parents = {receive}};
  // The walk starts at `forward`, but its parent has the lower time and is printed first.
  EXPECT_EQ(GoString(&forward), "100 |   | receive\n200 |   | forward (gw=a)");
  const Trace service{.Time = 1,
                      .ServiceID = "id",
                      .ServiceName = "name",
                      .Event = "e",
                      .Metadata = {{"b", "2"}, {"a", "1"}}};
  EXPECT_EQ(GoString(&service), "1 | name id | e (a=1) (b=2)");
  // White space, Unicode's included, goes from both ends of the whole text.
  const Trace spaced{.Time = 0, .Event = "e \t\u00A0\u3000"};
  // In UTF-8 these two spaces take two and three bytes, so a trim that looks at single bytes would
  // leave them in place.
  EXPECT_EQ(GoString(&spaced), "0 |   | e");
}

}  // namespace
}  // namespace trevalon::api::trace
