// Reading a realistic uplink as it arrives over MQTT: UplinkMessage::UnmarshalJSON (the whole
// text checked, then read straight into the record) beside nlohmann's parse of the same bytes into
// a document, which checks the text and builds a tree without filling any record. Prints the ratio
// ours / nlohmann after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/codec_bench.h"
#include "core/messages.h"

namespace trevalon::bench {
namespace {

// An uplink of a device heard by three gateways, with decoded payload fields.
constexpr const char* kUplink =
    R"({"app_id":"bench-app","dev_id":"bench-device","hardware_serial":"0102030405060708",)"
    R"("port":1,"counter":4242,"is_retry":true,"payload_raw":"AQIDBAUGBwg=",)"
    R"("payload_fields":{"temperature":21.5,"humidity":48,"battery":3.61,"door":"open",)"
    R"("gps":{"lat":52.3731,"lon":4.8922,"alt":12}},)"
    R"("metadata":{"time":"2018-06-20T11:34:21.512345678Z","frequency":868.1,)"
    R"("modulation":"LORA","data_rate":"SF7BW125","airtime":46336000,"coding_rate":"4/5",)"
    R"("gateways":[)"
    R"({"gtw_id":"eui-b827ebfffe000001","timestamp":2041237924,)"
    R"("time":"2018-06-20T11:34:21.498Z","channel":1,"rssi":-57,"snr":9.25,"rf_chain":1,)"
    R"("latitude":52.37,"longitude":4.89,"altitude":10},)"
    R"({"gtw_id":"eui-b827ebfffe000002","gtw_trusted":true,"timestamp":1234567890,)"
    R"("fine_timestamp":123456789,"time":"2018-06-20T11:34:21.499Z","antenna":1,"channel":6,)"
    R"("rssi":-103,"snr":-4.5,"rf_chain":0},)"
    R"({"gtw_id":"eui-b827ebfffe000003","timestamp":98765,"time":"","channel":3,"rssi":-88,)"
    R"("snr":2.75,"rf_chain":0,"latitude":52.1,"longitude":4.7,"location_source":"registry"}]},)"
    R"("attributes":{"site":"north","floor":"3"}})";

void BM_UplinkUnmarshalJSON(benchmark::State& state) {
  const std::string text = kUplink;
  RunOnCpuTime(state, [&] {
    core::UplinkMessage up;
    if (auto err = up.UnmarshalJSON(text); err) {
      state.SkipWithError(err.Text().c_str());
    }
    benchmark::DoNotOptimize(up.FCnt);
  });
}
BENCHMARK(BM_UplinkUnmarshalJSON)->UseManualTime();

void BM_NlohmannParse(benchmark::State& state) {
  const std::string text = kUplink;
  RunOnCpuTime(state, [&] {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc);
  });
}
BENCHMARK(BM_NlohmannParse)->UseManualTime();

// Keeps each benchmark's CPU time per operation (the median when repeated).
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace trevalon::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  trevalon::bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Time("BM_UplinkUnmarshalJSON");
  const double theirs = reporter.Time("BM_NlohmannParse");
  if (ours > 0 && theirs > 0) {
    std::printf("\nUplinkMessage::UnmarshalJSON / nlohmann parse (CPU time): %.2f\n",
                ours / theirs);
  }
  benchmark::Shutdown();
  return 0;
}
