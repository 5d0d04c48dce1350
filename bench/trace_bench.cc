// Marshal, Size and Unmarshal of a trace with parents (a shared root reached along two paths,
// metadata at every event): our engine against libprotobuf's generated class of the same schema.
// After the runs, the ratio ours / libprotobuf of each pair.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/trace/init.h"
#include "api/trace/trace.h"
#include "api/trace/trace.pb.h"
#include "bench/codec_bench.h"

namespace {

namespace ours = trevalon::api::trace;

std::shared_ptr<ours::Trace> Event(std::int64_t time,
                                   std::string event,
                                   std::map<std::string, std::string> metadata,
                                   std::vector<std::shared_ptr<ours::Trace>> parents) {
  auto t = std::make_shared<ours::Trace>(ours::Trace{.Time = time,
                                                     .ServiceID = "broker-eu-1",
                                                     .ServiceName = "broker",
                                                     .Event = std::move(event),
                                                     .Metadata = std::move(metadata)});
  for (auto& p : parents) t->Parents.push_back(std::move(p));
  return t;
}

ours::Trace Full() {
  auto root = Event(1702700000000000000, "receive", {{"gateway", "B827EBFFFE61A2C4"}}, {});
  root->ID = "kWLZ1mV3Qr2nYw8cXb0t_g";
  root->ServiceID = "router-eu-1";
  root->ServiceName = "router";
  auto dedup = Event(1702700000000200000, "deduplicate", {{"duplicates", "3"}}, {root});
  auto forward = Event(1702700000000150000, "forward", {{"handler", "eu"}}, {root});
  auto top = Event(1702700000000400000,
                   "send",
                   {{"app_id", "my-application"}, {"dev_id", "temperature-sensor-17"}},
                   {dedup, forward});
  return *top;
}

}  // namespace

int main(int argc, char** argv) {
  ours::Init();
  trevalon::bench::RegisterCodecBenchmarks<ours::Trace, trace::Trace>(Full());
  return trevalon::bench::RunWithRatios(argc, argv);
}
