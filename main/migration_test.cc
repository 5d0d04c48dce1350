/*
 * Tests the steps of moving devices between two applications: listing the source's IDs page by
 * page, checking a fetched record, telling whether two records are one device, comparing a stored
 * record with the one written, and telling whether two addresses are one endpoint. The listing
 * tests run against an in-memory source that records each request, so they check the paging
 * traffic as well as the result. The record tests start from one usable record and change a copy
 * of it, so a row shows the effect of its own change alone. In the tables, an empty expected error
 * means that the record must be accepted.
 */
#include "main/migration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace trevalon::main {
namespace {

// A source that answers listings from a fixed list of IDs, paging it as a server of the given
// kind would.
class ListingSource final : public sdk::DeviceManager {
 public:
  // kHonoured applies limit and offset, kIgnored answers every request with the whole list, and
  // kOffsetIgnored applies the limit but starts at the first ID each time.
  enum class Paging { kHonoured, kIgnored, kOffsetIgnored };
  ListingSource(std::vector<std::string> ids, Paging paging)
      : ids_(std::move(ids)), paging_(paging) {}

  Error Delete(std::string_view) override { return Error::New("not used"); }
  Result<sdk::Device> Get(std::string_view) override { return Error::New("not used"); }
  Error Set(sdk::Device&) override { return Error::New("not used"); }
  Result<sdk::DeviceList> List(std::uint64_t limit, std::uint64_t offset) override {
    // Recorded before the failure check, so a refused request counts too.
    requests.emplace_back(limit, offset);
    // Counts from 1, as the current request is already in the list; 0 means that no request fails.
    if (fail_at_request != 0 && requests.size() == fail_at_request) {
      return Error::FromStatus(GrpcCode::kUnavailable, "listing refused");
    }
    std::size_t begin = 0;
    std::size_t end = ids_.size();
    if (paging_ != Paging::kIgnored) {
      // Both ends are clamped to the list. With 7 IDs and limit 3, offset 6 gives the range 6 to
      // 7, one ID; with 6 IDs, offset 6 gives 6 to 6, an empty page rather than an error.
      if (paging_ == Paging::kHonoured) begin = std::min<std::size_t>(offset, ids_.size());
      end = std::min<std::size_t>(begin + limit, ids_.size());
    }
    sdk::DeviceList page;
    for (std::size_t i = begin; i < end; ++i) {
      // Only DevID is filled in: a listing test must not depend on any other field.
      sdk::SparseDevice d;
      d.DevID = ids_[i];
      page.push_back(std::move(d));
    }
    return page;
  }

  std::vector<std::pair<std::uint64_t, std::uint64_t>> requests;
  std::size_t fail_at_request = 0;

 private:
  std::vector<std::string> ids_;
  Paging paging_;
};

// IDs(3) is d1, d2, d3; IDs(0) is empty.
std::vector<std::string> IDs(int count) {
  std::vector<std::string> ids;
  for (int i = 1; i <= count; ++i) ids.push_back("d" + std::to_string(i));
  return ids;
}

TEST(ListDeviceIDs, PagesUntilAShortPageAndTakesEachIDOnce) {
  using Paging = ListingSource::Paging;
  using Requests = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Row {
    const char* name;
    std::vector<std::string> listed;
    Paging paging;
    std::vector<std::string> ids;
    Requests requests;
  };
  // With limit 3, six IDs fill two pages exactly, so only the empty third page shows the end. A
  // page of 5 exceeds the limit and ends the listing at once. When the offset is ignored, the
  // second page is d1 to d3 again and brings nothing new. In the row with repeats, the first page
  // (b, a, b) holds two distinct IDs, yet the next offset is 3: the offset advances by entries
  // listed, not by IDs kept.
  const Row rows[] = {
      {"empty", {}, Paging::kHonoured, {}, {{3, 0}}},
      {"one short page", IDs(2), Paging::kHonoured, IDs(2), {{3, 0}}},
      {"a full last page needs an empty one",
       IDs(6),
       Paging::kHonoured,
       IDs(6),
       {{3, 0}, {3, 3}, {3, 6}}},
      {"pages and a short one", IDs(7), Paging::kHonoured, IDs(7), {{3, 0}, {3, 3}, {3, 6}}},
      {"a page longer than the limit is the whole list",
       IDs(5),
       Paging::kIgnored,
       IDs(5),
       {{3, 0}}},
      {"a server that ignores the offset ends when nothing new comes",
       IDs(5),
       Paging::kOffsetIgnored,
       IDs(3),
       {{3, 0}, {3, 3}}},
      {"repeated IDs are taken once, in the order first listed",
       {"b", "a", "b", "c", "a", "d"},
       Paging::kHonoured,
       {"b", "a", "c", "d"},
       {{3, 0}, {3, 3}, {3, 6}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ListingSource source(row.listed, row.paging);
    auto ids = ListDeviceIDs(source, 3);
    // Must be an ASSERT: the value is dereferenced below, which needs a successful result.
    ASSERT_TRUE(ids.ok()) << ids.error().Text();
    EXPECT_EQ(*ids, row.ids);
    EXPECT_EQ(source.requests, row.requests);
  }
}

TEST(ListDeviceIDs, EndsWhenThePagesBringMoreIDsThanAllowed) {
  struct Row {
    const char* name;
    std::vector<std::string> listed;
    ListingSource::Paging paging;
    std::size_t requests;
    bool fails;
  };
  // The limit is 3 and the most allowed is 9. Nine IDs take three full pages and an empty fourth,
  // and pass; a tenth arrives on the fourth page and fails. The row with repeats has only 7
  // distinct IDs but 10 entries, and fails as well, so entries are what is counted. Twelve IDs in
  // one answer fail after a single request.
  const Row rows[] = {
      {"exactly the most IDs", IDs(9), ListingSource::Paging::kHonoured, 4, false},
      {"one ID more", IDs(10), ListingSource::Paging::kHonoured, 4, true},
      {"repeats count",
       {"a", "b", "c", "a", "d", "e", "a", "f", "g", "a"},
       ListingSource::Paging::kHonoured,
       4,
       true},
      {"a server that does not page", IDs(12), ListingSource::Paging::kIgnored, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ListingSource source(row.listed, row.paging);
    auto ids = ListDeviceIDs(source, 3, 9);
    // Checked for both outcomes, so a failing listing must also stop at the expected request.
    EXPECT_EQ(source.requests.size(), row.requests);
    if (!row.fails) {
      EXPECT_TRUE(ids.ok());
      continue;
    }
    ASSERT_FALSE(ids.ok());
    EXPECT_EQ(ids.error().Text(), "the source listed more than 9 devices");
  }
}

TEST(ListDeviceIDs, FailsWithTheFirstFailedRequestsError) {
  ListingSource source(IDs(7), ListingSource::Paging::kHonoured);
  // The first page succeeds with d1 to d3, but the result is the error alone, not a partial list.
  source.fail_at_request = 2;
  auto ids = ListDeviceIDs(source, 3);
  ASSERT_FALSE(ids.ok());
  EXPECT_EQ(ids.error().Text(), "rpc error: code = Unavailable desc = listing refused");
}

sdk::Device UsableRecord() {
  sdk::Device d;
  d.AppID = "source-app";
  d.DevID = "dev-1";
  // UnmarshalText returns an Error, which is true on failure. EXPECT is used because ASSERT
  // returns without a value and so cannot stand in a function that returns a Device.
  EXPECT_FALSE(d.AppEUI.UnmarshalText("70B3D57ED0000001"));
  EXPECT_FALSE(d.DevEUI.UnmarshalText("0004A30B001C0530"));
  // The epoch is still a value: what matters to the check is that LastSeen is set, as the row that
  // resets it shows.
  d.LastSeen = std::chrono::sys_time<std::chrono::nanoseconds>{};
  return d;
}

TEST(CheckSourceRecord, RefusesARecordThatIsNotTheWholeDeviceAskedFor) {
  struct Row {
    const char* name;
    // A plain function pointer, so the lambdas in the rows cannot capture anything.
    void (*change)(sdk::Device&);
    std::string error;  // empty: usable
  };
  // The empty record also lacks LastSeen and both EUIs, yet the expected error names the device:
  // identity is checked before the rest.
  const Row rows[] = {
      {"usable", [](sdk::Device&) {}, ""},
      {"another device",
       [](sdk::Device& d) { d.DevID = "dev-2"; },
       "the source answered with device \"dev-2\" of application \"source-app\""},
      {"another application",
       [](sdk::Device& d) { d.AppID = "other-app"; },
       "the source answered with device \"dev-1\" of application \"other-app\""},
      {"an empty record",
       [](sdk::Device& d) { d = sdk::Device(); },
       "the source answered with device \"\" of application \"\""},
      {"no LoRaWAN part",
       [](sdk::Device& d) { d.LastSeen.reset(); },
       "the source's record has no LoRaWAN part"},
      {"zero AppEUI", [](sdk::Device& d) { d.AppEUI = core::AppEUI(); }, "AppEUI"},
      {"zero DevEUI", [](sdk::Device& d) { d.DevEUI = core::DevEUI(); }, "DevEUI"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sdk::Device d = UsableRecord();
    row.change(d);
    Error err = CheckSourceRecord(d, "source-app", "dev-1");
    if (row.error.empty()) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      ASSERT_TRUE(err);
      // A substring match, as the rows for the EUIs give only the field's name.
      EXPECT_NE(err.Text().find(row.error), std::string::npos) << err.Text();
    }
  }
}

TEST(SameDevice, NeedsBothEUIsEqualAndNeitherAllZero) {
  const sdk::Device source = UsableRecord();
  sdk::Device other_dev_eui = source;
  // Differs from the source's DevEUI in the last digit only.
  ASSERT_FALSE(other_dev_eui.DevEUI.UnmarshalText("0004A30B001C0531"));
  sdk::Device zero = source;
  zero.AppEUI = core::AppEUI();
  zero.DevEUI = core::DevEUI();
  sdk::Device zero_app_eui = source;
  zero_app_eui.AppEUI = core::AppEUI();
  EXPECT_TRUE(SameDevice(source, source));
  EXPECT_FALSE(SameDevice(source, other_dev_eui));
  // Equal all-zero EUIs identify no device, so even a record compared with itself is refused; the
  // next line shows that one zero EUI is enough.
  EXPECT_FALSE(SameDevice(zero, zero));
  EXPECT_FALSE(SameDevice(zero_app_eui, zero_app_eui));
}

TEST(VerifyTargetRecord, NamesTheFirstFieldThatIsNotAsWritten) {
  sdk::Device written = UsableRecord();
  written.AppID = "target-app";
  // emplace first creates the value in the empty optional, then the text is parsed into it in
  // place.
  ASSERT_FALSE(written.DevAddr.emplace().UnmarshalText("26011F2A"));
  ASSERT_FALSE(written.NwkSKey.emplace().UnmarshalText("000102030405060708090A0B0C0D0E0F"));
  ASSERT_FALSE(written.AppSKey.emplace().UnmarshalText("101112131415161718191A1B1C1D1E1F"));
  // Lower bounds for the stored counters, not exact values. AppKey stays unset, so a stored record
  // that has one differs from what was written.
  written.FCntUp = 100;
  written.FCntDown = 7;
  struct Row {
    const char* name;
    void (*change)(sdk::Device&);
    std::string error;  // empty: the device as written
  };
  const Row rows[] = {
      {"as written", [](sdk::Device&) {}, ""},
      {"counters higher, from the device's traffic",
       [](sdk::Device& d) {
         // 110 and 8 pass against 100 and 7, since a device may send between the write and the
         // read back. The description is not compared.
         d.FCntUp += 10;
         d.FCntDown += 1;
         d.Description = "changed by the target";
       },
       ""},
      {"another application",
       [](sdk::Device& d) { d.AppID = "source-app"; },
       "the target's record has another AppID"},
      {"another device",
       [](sdk::Device& d) { d.DevID = "dev-2"; },
       "the target's record has another DevID"},
      {"another AppEUI",
       [](sdk::Device& d) { d.AppEUI = core::AppEUI(); },
       "the target's record has another AppEUI"},
      {"another DevEUI",
       [](sdk::Device& d) { d.DevEUI = core::DevEUI(); },
       "the target's record has another DevEUI"},
      {"no DevAddr",
       [](sdk::Device& d) { d.DevAddr.reset(); },
       "the target's record has another DevAddr"},
      {"another NwkSKey",
       [](sdk::Device& d) { d.NwkSKey = core::NwkSKey(); },
       "the target's record has another NwkSKey"},
      {"no AppSKey",
       [](sdk::Device& d) { d.AppSKey.reset(); },
       "the target's record has another AppSKey"},
      {"an AppKey not written",
       [](sdk::Device& d) { d.AppKey = core::AppKey(); },
       "the target's record has another AppKey"},
      {"FCntUp lower",
       [](sdk::Device& d) { d.FCntUp = 0; },
       "the target's record has FCntUp 0, lower than 100"},
      {"FCntDown lower",
       [](sdk::Device& d) { d.FCntDown = 6; },
       "the target's record has FCntDown 6, lower than 7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row, so changes do not add up.
    sdk::Device stored = written;
    row.change(stored);
    Error err = VerifyTargetRecord(written, stored);
    if (row.error.empty()) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      // The whole text must match, including the counter values that it quotes.
      EXPECT_EQ(err.Text(), row.error);
    }
  }
}

TEST(SameResolvedAddress, ComparesTheAddressesThatTheHostsResolveTo) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  };
  const Row rows[] = {
      {"127.0.0.1:1900", "127.0.0.1:1900", true},
      {"localhost:1900", "127.0.0.1:1900", true},
      {"127.0.0.1:1900", "127.0.0.1:1901", false},
      {"127.0.0.1:1900", "127.0.0.2:1900", false},
      {"127.0.0.1", "127.0.0.1", false},
      {"", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " and " + row.b);
    EXPECT_EQ(SameResolvedAddress(row.a, row.b), row.same);
  }
}

}  // namespace
}  // namespace trevalon::main
