/*
 * Checks that the embedded bytes decode to the schemas behind the generated protobuf classes, and
 * pins file names, message positions, methods and HTTP routes. Data runs from CompressedDescriptor
 * through Gunzip to a parsed proto in Embedded, and Load builds such protos, imports first, into a
 * pool that the test owns. The HTTP test uses the generated pool instead and walks it twice, from
 * expected rows to methods and from methods back to rows.
 */
#include "api/schema/descriptors.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/discovery/discovery.pb.h"
#include "api/handler/handler.pb.h"
#include "google/api/annotations.pb.h"

namespace trevalon::api::schema {
namespace {

namespace pb = google::protobuf;

// Inflates in chunks until zlib returns something other than Z_OK, so 10000 bytes of output arrive
// as 4096, 4096 and 1808. Truncated or corrupt input also ends the loop, and then fails the
// Z_STREAM_END check. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value, so inflateEnd is reached after a failure too.
std::string Gunzip(std::span<const std::uint8_t> in) {
  z_stream z{};
  // 15 is zlib's largest window, 32 KiB; adding 16 makes it accept only a gzip wrapper, not a zlib
  // or raw stream.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    char chunk[4096];
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  // inflate stops after one gzip member, so a second member or padding would show only as unread
  // input.
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the gzip stream";
  inflateEnd(&z);
  return out;
}

// A missing name or a broken stream marks the test failed but still returns a proto, perhaps empty
// or partly filled; the return value itself does not tell the caller.
pb::FileDescriptorProto Embedded(std::string_view file_name) {
  pb::FileDescriptorProto proto;
  const std::span<const std::uint8_t> gz = CompressedDescriptor(file_name);
  EXPECT_FALSE(gz.empty()) << file_name;
  EXPECT_TRUE(proto.ParseFromString(Gunzip(gz))) << file_name;
  return proto;
}

// Loads a file into `pool`: our schemas from their embedded descriptors, everything they import
// from elsewhere (google/protobuf/*, google/api/*) from libprotobuf's generated pool.
const pb::FileDescriptor* Load(pb::DescriptorPool& pool, const std::string& name) {
  // A file that several others import is built once; later importers get the same descriptor.
  if (const pb::FileDescriptor* done = pool.FindFileByName(name)) return done;
  pb::FileDescriptorProto proto;
  const auto ours = FileNames();
  // The embedded list is asked first, so google/protobuf/empty.proto, which stands in it, comes
  // from the embedded bytes too.
  if (std::find(ours.begin(), ours.end(), name) != ours.end()) {
    proto = Embedded(name);
  } else {
    const pb::FileDescriptor* generated =
        pb::DescriptorPool::generated_pool()->FindFileByName(name);
    EXPECT_NE(generated, nullptr) << name;
    if (generated == nullptr) return nullptr;
    generated->CopyTo(&proto);
  }
  // BuildFile resolves imports against files already in this pool, so dependencies go in first.
  // One that fails ends the chain with null, as BuildFile does for an invalid descriptor.
  for (const std::string& dep : proto.dependency()) {
    if (Load(pool, dep) == nullptr) return nullptr;
  }
  return pool.BuildFile(proto);
}

TEST(Descriptors, NamesEverySchemaOfTheApi) {
  const std::vector<std::string_view> want = {
      "google/protobuf/empty.proto",
      "api/api.proto",
      "api/protocol/lorawan/device.proto",
      "api/protocol/lorawan/device_address.proto",
      "api/protocol/lorawan/lorawan.proto",
      "api/protocol/protocol.proto",
      "api/gateway/gateway.proto",
      "api/trace/trace.proto",
      "api/broker/broker.proto",
      "api/handler/handler.proto",
      "api/discovery/discovery.proto",
  };
  const auto got = FileNames();
  EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), want);
  // Lookup takes the full registered path: the last part of api/handler/handler.proto alone finds
  // nothing.
  EXPECT_TRUE(CompressedDescriptor("handler.proto").empty());
  EXPECT_TRUE(CompressedDescriptor("").empty());
}

TEST(Descriptors, EachLoadsUnderItsFileNameAndMatchesTheSchema) {
  pb::DescriptorPool pool;
  for (std::string_view name : FileNames()) {
    SCOPED_TRACE(name);
    const std::span<const std::uint8_t> gz = CompressedDescriptor(name);
    // The fixed part of a gzip header is 10 bytes; asserting that first keeps the indexes 0 to 7
    // below in range.
    ASSERT_GE(gz.size(), 10u);
    // A gzip header with no file name and a zero time stamp.
    EXPECT_EQ(gz[0], 0x1f);
    EXPECT_EQ(gz[1], 0x8b);
    EXPECT_EQ(gz[3] & 0x08, 0);
    // The OR of the four time stamp bytes is zero only when each is; a build time here would
    // change the bytes from build to build.
    EXPECT_EQ(gz[4] | gz[5] | gz[6] | gz[7], 0);

    const pb::FileDescriptor* file = Load(pool, std::string(name));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name(), name);
    EXPECT_EQ(file->syntax(), pb::FileDescriptor::SYNTAX_PROTO3);

    // The embedded descriptor is exactly the schema that protoc compiled into the generated
    // classes, JSON names included.
    const pb::FileDescriptor* generated =
        pb::DescriptorPool::generated_pool()->FindFileByName(std::string(name));
    ASSERT_NE(generated, nullptr);
    pb::FileDescriptorProto want;
    generated->CopyTo(&want);
    // CopyTo leaves json_name out, while the descriptors protoc writes carry it; without this step
    // the comparison would report those names as differences.
    generated->CopyJsonNameTo(&want);
    std::string diff;
    pb::util::MessageDifferencer differ;
    // Must be set before Compare, which fills diff. As the generated schema is the first argument,
    // a field that only the embedded one has is reported as added.
    differ.ReportDifferencesToString(&diff);
    EXPECT_TRUE(differ.Compare(want, Embedded(name))) << diff;
  }
}

// The file's first messages are `want`, each at its index; messages declared after them (a new
// message goes last) move none of them.
void ExpectMessages(const pb::FileDescriptor* file, const std::vector<std::string>& want) {
  ASSERT_NE(file, nullptr);
  // At least as many, not exactly: with 14 names wanted, a file of 15 messages can pass, while one
  // of 13 stops here before an index runs past the end.
  ASSERT_GE(file->message_type_count(), static_cast<int>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(file->message_type(static_cast<int>(i))->full_name(), want[i]) << i;
  }
}

// A message's index is its place in the file, so inserting one ahead of those listed, or swapping
// two, fails here.
TEST(Descriptors, HandlerAndDiscoveryMessagesStandAtTheirIndexes) {
  pb::DescriptorPool pool;
  ExpectMessages(Load(pool, "api/handler/handler.proto"),
                 {"handler.DeviceActivationResponse",
                  "handler.StatusRequest",
                  "handler.Status",
                  "handler.ApplicationIdentifier",
                  "handler.Application",
                  "handler.DeviceIdentifier",
                  "handler.Device",
                  "handler.DeviceList",
                  "handler.DryDownlinkMessage",
                  "handler.DryUplinkMessage",
                  "handler.SimulatedUplinkMessage",
                  "handler.LogEntry",
                  "handler.DryUplinkResult",
                  "handler.DryDownlinkResult"});
  ExpectMessages(Load(pool, "api/discovery/discovery.proto"),
                 {"discovery.Metadata",
                  "discovery.Announcement",
                  "discovery.GetServiceRequest",
                  "discovery.GetRequest",
                  "discovery.MetadataRequest",
                  "discovery.AnnouncementsResponse",
                  "discovery.GetByAppIDRequest",
                  "discovery.GetByGatewayIDRequest",
                  "discovery.GetByAppEUIRequest"});
  ExpectMessages(Load(pool, "api/protocol/lorawan/device.proto"),
                 {"lorawan.DeviceIdentifier", "lorawan.Device"});
  ExpectMessages(Load(pool, "api/protocol/lorawan/device_address.proto"),
                 {"lorawan.PrefixesRequest",
                  "lorawan.PrefixesResponse",
                  "lorawan.DevAddrRequest",
                  "lorawan.DevAddrResponse"});
  // Nested types are not among a file's top-level messages, so they are looked up by full name,
  // which works only after the Load calls above have put their files in the pool.
  EXPECT_NE(pool.FindMessageTypeByName("lorawan.PrefixesResponse.PrefixMapping"), nullptr);
  EXPECT_NE(pool.FindMessageTypeByName("handler.Device.AttributesEntry"), nullptr);
}

TEST(Descriptors, ServicesCarryTheirMethodsAndHttpRules) {
  // One expected method. The verb is the name of the HttpRule field holding the path, such as
  // "get"; a method without a rule has verb, path and body empty. The last member counts only the
  // further routes, so 3 means four routes in all.
  struct Case {
    std::string method;
    std::string input, output;
    std::string verb, path, body;
    int additional_bindings;
  };
  const std::vector<Case> cases = {
      {"handler.ApplicationManager.RegisterApplication",
       "handler.ApplicationIdentifier",
       "google.protobuf.Empty",
       "post",
       "/applications",
       "*",
       0},
      {"handler.ApplicationManager.GetApplication",
       "handler.ApplicationIdentifier",
       "handler.Application",
       "get",
       "/applications/{app_id}",
       "",
       0},
      {"handler.ApplicationManager.SetApplication",
       "handler.Application",
       "google.protobuf.Empty",
       "post",
       "/applications/{app_id}",
       "*",
       1},
      {"handler.ApplicationManager.DeleteApplication",
       "handler.ApplicationIdentifier",
       "google.protobuf.Empty",
       "delete",
       "/applications/{app_id}",
       "",
       0},
      {"handler.ApplicationManager.GetDevice",
       "handler.DeviceIdentifier",
       "handler.Device",
       "get",
       "/applications/{app_id}/devices/{dev_id}",
       "",
       0},
      {"handler.ApplicationManager.SetDevice",
       "handler.Device",
       "google.protobuf.Empty",
       "post",
       "/applications/{app_id}/devices/{dev_id}",
       "*",
       3},
      {"handler.ApplicationManager.DeleteDevice",
       "handler.DeviceIdentifier",
       "google.protobuf.Empty",
       "delete",
       "/applications/{app_id}/devices/{dev_id}",
       "",
       0},
      {"handler.ApplicationManager.GetDevicesForApplication",
       "handler.ApplicationIdentifier",
       "handler.DeviceList",
       "get",
       "/applications/{app_id}/devices",
       "",
       0},
      {"handler.ApplicationManager.DryUplink",
       "handler.DryUplinkMessage",
       "handler.DryUplinkResult",
       "",
       "",
       "",
       0},
      {"handler.Handler.Activate",
       "broker.DeduplicatedDeviceActivationRequest",
       "handler.DeviceActivationResponse",
       "",
       "",
       "",
       0},
      {"handler.HandlerManager.GetStatus",
       "handler.StatusRequest",
       "handler.Status",
       "",
       "",
       "",
       0},
      {"discovery.Discovery.GetAll",
       "discovery.GetServiceRequest",
       "discovery.AnnouncementsResponse",
       "get",
       "/announcements/{service_name}",
       "",
       0},
      {"discovery.Discovery.Get",
       "discovery.GetRequest",
       "discovery.Announcement",
       "get",
       "/announcements/{service_name}/{id}",
       "",
       0},
      {"discovery.Discovery.GetByAppID",
       "discovery.GetByAppIDRequest",
       "discovery.Announcement",
       "",
       "",
       "",
       0},
      {"lorawan.DevAddrManager.GetDevAddr",
       "lorawan.DevAddrRequest",
       "lorawan.DevAddrResponse",
       "",
       "",
       "",
       0},
      {"lorawan.DeviceManager.SetDevice", "lorawan.Device", "google.protobuf.Empty", "", "", "", 0},
  };
  // HTTP rules are read through the generated pool, whose options know the google.api.http
  // extension; the test above shows that pool holds the very descriptors we embed.
  const pb::DescriptorPool* pool = pb::DescriptorPool::generated_pool();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const pb::MethodDescriptor* m = pool->FindMethodByName(c.method);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->input_type()->full_name(), c.input);
    EXPECT_EQ(m->output_type()->full_name(), c.output);
    // An unset extension reads as the default HttpRule, with no pattern, empty strings and no
    // bindings, which is what the rows without a rule expect.
    const google::api::HttpRule& rule = m->options().GetExtension(google::api::http);
    std::string path;
    switch (rule.pattern_case()) {
      case google::api::HttpRule::kGet:
        path = rule.get();
        break;
      case google::api::HttpRule::kPost:
        path = rule.post();
        break;
      case google::api::HttpRule::kPut:
        path = rule.put();
        break;
      case google::api::HttpRule::kDelete:
        path = rule.delete_();
        break;
      // A patch or custom pattern leaves path empty, but verb below still gets its name, so it
      // cannot pass for a method without a rule.
      default:
        break;
    }
    // The case values of a oneof are its field numbers, so kGet, 2, finds the field named get.
    // PATTERN_NOT_SET is 0, which no field has; the lookup would give null, hence the separate
    // branch.
    const std::string verb =
        rule.pattern_case() == google::api::HttpRule::PATTERN_NOT_SET
            ? ""
            : rule.GetDescriptor()->FindFieldByNumber(rule.pattern_case())->name();
    EXPECT_EQ(verb, c.verb);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(rule.body(), c.body);
    EXPECT_EQ(rule.additional_bindings_size(), c.additional_bindings);
  }

  const pb::MethodDescriptor* set_device =
      pool->FindMethodByName("handler.ApplicationManager.SetDevice");
  ASSERT_NE(set_device, nullptr);
  const google::api::HttpRule& rule = set_device->options().GetExtension(google::api::http);
  ASSERT_EQ(rule.additional_bindings_size(), 3);
  // The verbs share one oneof, so put() is empty when a binding holds post; each of these lines
  // checks verb and path together.
  EXPECT_EQ(rule.additional_bindings(0).put(), "/applications/{app_id}/devices/{dev_id}");
  EXPECT_EQ(rule.additional_bindings(1).post(), "/applications/{app_id}/devices");
  EXPECT_EQ(rule.additional_bindings(2).put(), "/applications/{app_id}/devices");
  for (const auto& b : rule.additional_bindings()) EXPECT_EQ(b.body(), "*");

  // DiscoveryManager has no row in the table, so its presence is checked only here.
  for (const char* service :
       {"handler.ApplicationManager", "discovery.Discovery", "discovery.DiscoveryManager"}) {
    EXPECT_NE(pool->FindServiceByName(service), nullptr) << service;
  }
  // Every method of the schemas that carries an HTTP rule has its row above, so no rule goes
  // unchecked; a method without one needs no row.
  for (std::string_view name : FileNames()) {
    const pb::FileDescriptor* file = pool->FindFileByName(std::string(name));
    ASSERT_NE(file, nullptr) << name;
    for (int s = 0; s < file->service_count(); ++s) {
      for (int i = 0; i < file->service(s)->method_count(); ++i) {
        const pb::MethodDescriptor* m = file->service(s)->method(i);
        if (m->options().GetExtension(google::api::http).pattern_case() ==
            google::api::HttpRule::PATTERN_NOT_SET) {
          continue;
        }
        // Full names are compared because short ones repeat: handler.ApplicationManager and
        // lorawan.DeviceManager both have a SetDevice.
        EXPECT_TRUE(std::any_of(
            cases.begin(), cases.end(), [&](const Case& c) { return c.method == m->full_name(); }))
            << m->full_name() << " has an HTTP rule but no row";
      }
    }
  }
}

}  // namespace
}  // namespace trevalon::api::schema
