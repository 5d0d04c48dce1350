// Migrating devices on the local network with the application client, as the command does it (list
// the source; per device get it, look the ID up on the target, set it there, read it back and
// check it, and delete it from the source), beside the floor: the same unary calls with the same
// payloads made by libprotobuf's generated stubs on plain gRPC channels to the same servers, with
// no interceptors and no records.
#include <benchmark/benchmark.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/handler/handler.grpc.pb.h"
#include "app-sdk/client.h"
#include "app-sdk/config.h"
#include "bench/plain_read_back.h"
#include "main/migration.h"
#include "shared-utils/tlsconfig/cert_pool.h"
#include "shared-utils/tlsconfig/tlsconfig.h"
#include "testing/network/local_network.h"

namespace trevalon::bench {
namespace {

// Measures moving devices from one application to another over real TLS connections to servers in
// this process. A single Network serves every benchmark; before each iteration Seed restores it to
// a full source and an empty target, outside the timed part. Each benchmark then lists the source
// and takes every device through get, lookup, set, read-back and delete, counting those that pass
// every step. A count short of the seeded number marks the run as failed, so a rate is reported
// just for complete migrations.
constexpr const char* kSourceApp = "bench-source";
constexpr const char* kTargetApp = "bench-target";
constexpr const char* kSourceKey = "bench-source-key";
constexpr const char* kTargetKey = "bench-target-key";

// One network for the whole run: a discovery server and a handler for each application.
struct Network {
  // Owns the local network. The two raw pointers below refer to handlers added through it, and
  // nothing here frees them.
  std::unique_ptr<testkit::network::LocalNetwork> net;
  testkit::network::LocalHandler* source = nullptr;
  testkit::network::LocalHandler* target = nullptr;

  // Starts the network on the first call and returns the same one afterwards. The object is
  // deliberately left allocated, so no destructor runs for it at exit. Benchmarks call this before
  // their loop, which keeps the start-up out of the measured time.
  static Network& Get() {
    static Network* network = [] {
      auto* n = new Network();
      auto started = testkit::network::LocalNetwork::Start();
      if (!started.ok()) Panic(started.error().Text());
      n->net = std::move(*started);
      auto source_handler = n->net->AddHandler();
      auto target_handler = n->net->AddHandler();
      if (!source_handler.ok() || !target_handler.ok())
        Panic("bench: could not start the handlers");
      n->source = *source_handler;
      n->target = *target_handler;
      // Each handler knows one application and its key, so a call meant for the source needs
      // kSourceKey and one for the target kTargetKey.
      n->source->AddApplication(kSourceApp, kSourceKey);
      n->target->AddApplication(kTargetApp, kTargetKey);
      return n;
    }();
    return *network;
  }

  // The source holds `count` fresh devices, the target none.
  void Seed(int count) {
    // Both sides are cleared, because a finished iteration leaves its devices on the target. Left
    // there, they would be found by the lookup before the set and skipped, and the count would
    // fall short.
    source->RemoveDevices(kSourceApp);
    target->RemoveDevices(kTargetApp);
    for (const auto& d : testkit::network::MakeDevices(kSourceApp, count)) {
      if (auto err = source->PutDevice(d); err) Panic(err.Text());
    }
  }
};

// Call it after the loop, when iterations() is final. kIsRate divides the total by the measured
// time: 1000 devices over 3 iterations in 6 seconds give 500 devices/s.
void ReportRate(benchmark::State& state, int devices) {
  state.counters["devices/s"] =
      benchmark::Counter(static_cast<double>(devices) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The IDs to migrate: every device of the source in one listing, or in the command's pages.
enum class Listing { kWhole, kPages };

// Shared body of the two client benchmarks, which differ just in how the IDs are listed. The
// client is set up with the network's own CA and discovery address, so it finds the handlers
// through discovery, whereas the floor dials them directly.
void MigrateWithTheClient(benchmark::State& state, Listing listing) {
  const int count = static_cast<int>(state.range(0));
  auto& network = Network::Get();
  sdk::Init();
  auto tls = std::make_shared<tlsconfig::Config>();
  tlsconfig::CertPool pool;
  pool.AppendCertsFromPEM(network.net->CACertificate());
  tls->root_cas = pool;
  auto config = sdk::NewConfig("device-trevalon", "", network.net->DiscoveryAddress());
  config.ClientVersion = "2.0.0";
  config.TLSConfig = tls;
  auto source_client = config.NewClient(kSourceApp, kSourceKey);
  auto target_client = config.NewClient(kTargetApp, kTargetKey);
  // Connected once, as in a run of the command; the loop below is what a run repeats per device.
  auto source = source_client->ManageDevices();
  auto target = target_client->ManageDevices();
  if (!source.ok() || !target.ok()) {
    state.SkipWithError("could not connect to the local network");
    return;
  }

  for (auto _ : state) {
    // Seeding takes many calls of its own, so the clock stands still until the source is full
    // again.
    state.PauseTiming();
    network.Seed(count);
    state.ResumeTiming();
    std::vector<std::string> ids;
    if (listing == Listing::kPages) {
      // The first star unwraps the result, the second dereferences the device manager that it
      // holds.
      auto listed = main::ListDeviceIDs(**source);
      if (!listed.ok()) {
        state.SkipWithError(listed.error().Text().c_str());
        return;
      }
      ids = std::move(*listed);
    } else {
      auto list = (*source)->List(0, 0);
      if (!list.ok()) {
        state.SkipWithError(list.error().Text().c_str());
        return;
      }
      // Just the ID is kept from the listing; the full record is fetched per device below.
      for (const auto& sparse : *list) ids.push_back(sparse.DevID);
    }
    int migrated = 0;
    for (const auto& id : ids) {
      auto device = (*source)->Get(id);
      if (!device.ok()) continue;
      if ((*target)->Get(id).ok()) continue;  // never there in this benchmark
      // Set, VerifyTargetRecord and Delete return something that is true on failure, so each
      // continue leaves the device uncounted.
      if ((*target)->Set(*device)) continue;
      auto stored = (*target)->Get(id);
      if (!stored.ok() || main::VerifyTargetRecord(*device, *stored)) continue;
      // Deleting comes last, after the stored copy has been compared. A device that fails an
      // earlier step therefore stays on the source.
      if ((*source)->Delete(id)) continue;
      ++migrated;
    }
    // Skipped devices would make the run look faster, so even 999 of 1000 turns the result into an
    // error.
    if (migrated != count) {
      state.SkipWithError("not every device was migrated");
      return;
    }
  }
  ReportRate(state, count);
  (void)target_client->Close();
  (void)source_client->Close();
}

void BM_MigrateWithTheClient(benchmark::State& state) {
  MigrateWithTheClient(state, Listing::kWhole);
}

// Tens of thousands of devices, more than one reply of the client's 4 MiB limit lists, listed in
// the command's pages of a thousand.
void BM_MigrateListedInPages(benchmark::State& state) {
  MigrateWithTheClient(state, Listing::kPages);
}

// Makes the context for one call. A gRPC client context cannot be used for a second call, and its
// deadline is a fixed point in time, 10 seconds from here, so every call needs its own. It is
// returned by pointer because the type can be neither copied nor moved. The metadata carries the
// key of the application addressed, and the same service name and version as the client benchmark
// sets.
std::unique_ptr<::grpc::ClientContext> Context(const char* key) {
  auto ctx = std::make_unique<::grpc::ClientContext>();
  ctx->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  ctx->AddMetadata("service-name", "device-trevalon");
  ctx->AddMetadata("service-version", "2.0.0");
  ctx->AddMetadata("net-address", "");
  ctx->AddMetadata("key", key);
  return ctx;
}

// Trusts the certificate that the handler announces and waits up to 10 seconds for the connection,
// so that the TLS handshake happens before the timed loop and not in its first call.
std::unique_ptr<::handler::ApplicationManager::Stub> Stub(
    const testkit::network::LocalHandler& handler) {
  ::grpc::SslCredentialsOptions tls;
  tls.pem_root_certs = handler.AnnouncedCertificate();
  auto channel = ::grpc::CreateChannel(handler.Address(), ::grpc::SslCredentials(tls));
  channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10));
  return ::handler::ApplicationManager::NewStub(channel);
}

// The lower bound to compare the client with: the same sequence of calls, made synchronously.
// Anything the client takes beyond this is spent in its own layers.
void BM_Floor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto& network = Network::Get();
  auto source = Stub(*network.source);
  auto target = Stub(*network.target);

  for (auto _ : state) {
    state.PauseTiming();
    network.Seed(count);
    state.ResumeTiming();
    ::handler::ApplicationIdentifier app;
    app.set_app_id(kSourceApp);
    ::handler::DeviceList list;
    // The temporary context lives until the end of the full expression, which is after the
    // blocking call has returned. The same holds for the calls below.
    if (!source->GetDevicesForApplication(Context(kSourceKey).get(), app, &list).ok()) {
      state.SkipWithError("could not list");
      return;
    }
    int migrated = 0;
    for (const auto& listed : list.devices()) {
      ::handler::DeviceIdentifier id;
      id.set_app_id(kSourceApp);
      id.set_dev_id(listed.dev_id());
      ::handler::Device device;
      if (!source->GetDevice(Context(kSourceKey).get(), id, &device).ok()) continue;
      ::handler::DeviceIdentifier target_id;
      target_id.set_app_id(kTargetApp);
      target_id.set_dev_id(listed.dev_id());
      ::handler::Device existing;
      // Expected to fail, as Seed emptied the target. The call is made all the same because the
      // client makes it too, and leaving it out would lower the floor by one round trip per
      // device.
      if (target->GetDevice(Context(kTargetKey).get(), target_id, &existing).ok()) continue;
      // The application ID stands in both the device and its LoRaWAN record, and both are changed
      // before the set. The read-back is then compared with this changed record, not with the one
      // fetched from the source.
      device.set_app_id(kTargetApp);
      device.mutable_lorawan_device()->set_app_id(kTargetApp);
      ::google::protobuf::Empty empty;
      if (!target->SetDevice(Context(kTargetKey).get(), device, &empty).ok()) continue;
      ::handler::Device stored;
      if (!target->GetDevice(Context(kTargetKey).get(), target_id, &stored).ok() ||
          !bench::HoldsAsWritten(device, stored)) {
        continue;
      }
      // id still names the source application, so this removes the original and not the new copy.
      if (!source->DeleteDevice(Context(kSourceKey).get(), id, &empty).ok()) continue;
      ++migrated;
    }
    if (migrated != count) {
      state.SkipWithError("not every device was migrated");
      return;
    }
  }
  ReportRate(state, count);
}

// The floor again, but each call made through the stubs' callback interface and waited for on a
// future: what handing each call over to grpc's threads costs.
template <class Request, class Reply, class Method>
::grpc::Status CallAndWait(Method method, const char* key, const Request& req, Reply* reply) {
  // The context, like the promise below, is a local that the running call refers to. Waiting on
  // the future before returning keeps both alive until the callback has delivered the status.
  auto ctx = Context(key);
  std::promise<::grpc::Status> done;
  auto status = done.get_future();
  // The promise is captured by reference because it cannot be copied, while the std::function that
  // carries this callback needs a copyable target.
  method(ctx.get(), &req, reply, [&done](::grpc::Status s) { done.set_value(std::move(s)); });
  return status.get();
}

// Follows the steps of BM_Floor one for one, so the difference between their rates comes from the
// calling style. Calls still go one at a time, each waited for before the next starts.
void BM_FloorWithCallbacks(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto& network = Network::Get();
  auto source = Stub(*network.source);
  auto target = Stub(*network.target);
  // The async interfaces belong to the stubs, so source and target have to outlive these pointers.
  auto* src = source->async();
  auto* dst = target->async();
  using Done = std::function<void(::grpc::Status)>;

  for (auto _ : state) {
    state.PauseTiming();
    network.Seed(count);
    state.ResumeTiming();
    ::handler::ApplicationIdentifier app;
    app.set_app_id(kSourceApp);
    ::handler::DeviceList list;
    // A lambda wraps the stub method because the callback interface overloads it, with a function
    // or a reactor as last argument. The Done parameter picks the function form.
    auto listed_ok = CallAndWait([&](::grpc::ClientContext* c,
                                     const ::handler::ApplicationIdentifier* r,
                                     ::handler::DeviceList* p,
                                     Done d) { src->GetDevicesForApplication(c, r, p, d); },
                                 kSourceKey,
                                 app,
                                 &list);
    if (!listed_ok.ok()) {
      state.SkipWithError("could not list");
      return;
    }
    int migrated = 0;
    for (const auto& listed : list.devices()) {
      ::handler::DeviceIdentifier id;
      id.set_app_id(kSourceApp);
      id.set_dev_id(listed.dev_id());
      // Builds the GetDevice adapter for whichever stub is passed, as source and target are both
      // read. The inner lambda copies the stub pointer, since the parameter is gone once the outer
      // one returns.
      auto get = [](auto* stub) {
        return [stub](::grpc::ClientContext* c,
                      const ::handler::DeviceIdentifier* r,
                      ::handler::Device* p,
                      Done d) { stub->GetDevice(c, r, p, d); };
      };
      ::handler::Device device;
      if (!CallAndWait(get(src), kSourceKey, id, &device).ok()) continue;
      ::handler::DeviceIdentifier target_id;
      target_id.set_app_id(kTargetApp);
      target_id.set_dev_id(listed.dev_id());
      ::handler::Device existing;
      if (CallAndWait(get(dst), kTargetKey, target_id, &existing).ok()) continue;
      device.set_app_id(kTargetApp);
      device.mutable_lorawan_device()->set_app_id(kTargetApp);
      ::google::protobuf::Empty empty;
      auto set = [dst](::grpc::ClientContext* c,
                       const ::handler::Device* r,
                       ::google::protobuf::Empty* p,
                       Done d) { dst->SetDevice(c, r, p, d); };
      if (!CallAndWait(set, kTargetKey, device, &empty).ok()) continue;
      ::handler::Device stored;
      // Reads the target again and compares with the record as sent, application IDs already
      // changed; a failed call and a differing record are treated alike.
      if (!CallAndWait(get(dst), kTargetKey, target_id, &stored).ok() ||
          !bench::HoldsAsWritten(device, stored)) {
        continue;
      }
      auto del = [src](::grpc::ClientContext* c,
                       const ::handler::DeviceIdentifier* r,
                       ::google::protobuf::Empty* p,
                       Done d) { src->DeleteDevice(c, r, p, d); };
      if (!CallAndWait(del, kSourceKey, id, &empty).ok()) continue;
      ++migrated;
    }
    if (migrated != count) {
      state.SkipWithError("not every device was migrated");
      return;
    }
  }
  ReportRate(state, count);
}

// Real time is used because much of the work happens in server and gRPC threads while this thread
// waits, which its own CPU time would not show. The count of 1000 matches both floors, so the
// devices/s figures can be compared directly.
BENCHMARK(BM_MigrateWithTheClient)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// At a thousand per page, 30000 devices take 30 pages. One iteration is fixed, since a single pass
// already makes five calls for each device.
BENCHMARK(BM_MigrateListedInPages)
    ->Arg(30000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Floor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorWithCallbacks)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trevalon::bench

// The stock main prints no ratios; client and floor are compared by their devices/s counters.
BENCHMARK_MAIN();
