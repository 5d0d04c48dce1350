// The published data uplink that the receive benchmarks take in, and the floor they are measured
// against: the AES-CMAC and AES calls of OpenSSL that checking its MIC and deciphering its
// FRMPayload need, on the same bytes, with the blocks made in advance and no parsing. And the
// reporter that prints a receive path's ratio to the floor beside the codec pairs' ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/codec_bench.h"
#include "core/keys.h"

namespace trevalon::bench {

// A published unconfirmed uplink: DevAddr 49BE7DF1, FCnt 2, port 1, FRMPayload "test" enciphered.
const std::vector<std::uint8_t> kFrame = {0x40,
                                          0xF1,
                                          0x7D,
                                          0xBE,
                                          0x49,
                                          0x00,
                                          0x02,
                                          0x00,
                                          0x01,
                                          0x95,
                                          0x43,
                                          0x78,
                                          0x76,
                                          0x2B,
                                          0x11,
                                          0xFF,
                                          0x0D};
const core::AES128Key kNwkSKey({0x44,
                                0x02,
                                0x42,
                                0x41,
                                0xED,
                                0x4C,
                                0xE9,
                                0xA6,
                                0x8C,
                                0x6A,
                                0x8B,
                                0xC0,
                                0x55,
                                0x23,
                                0x3F,
                                0xD3});
const core::AES128Key kAppSKey({0xEC,
                                0x92,
                                0x58,
                                0x02,
                                0xAE,
                                0x43,
                                0x0C,
                                0xA7,
                                0x7F,
                                0xD3,
                                0xDD,
                                0x73,
                                0xCB,
                                0x2C,
                                0xC5,
                                0x88});

// The floor of receiving kFrame, one frame a call: the CMAC over B0 and the frame, its comparison
// with the MIC, and the one AES block that deciphers the 4-byte FRMPayload.
class OpenSSLFloor {
 public:
  OpenSSLFloor()
      : mac_(EVP_MAC_fetch(nullptr, "CMAC", nullptr)),
        mac_ctx_(EVP_MAC_CTX_new(mac_)),
        aes_(EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr)),
        aes_ctx_(EVP_CIPHER_CTX_new()) {
    char cipher_name[] = "AES-128-CBC";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher_name, 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_CTX_set_params(mac_ctx_, params) != 1 ||
        EVP_EncryptInit_ex2(aes_ctx_, aes_, kAppSKey.data(), nullptr, nullptr) != 1) {
      std::abort();
    }
  }
  ~OpenSSLFloor() {
    // Every frame deciphered what the frame holds.
    if (std::string(payload_.begin(), payload_.end()) != "test") std::abort();
    EVP_CIPHER_CTX_free(aes_ctx_);
    EVP_CIPHER_free(aes_);
    EVP_MAC_CTX_free(mac_ctx_);
    EVP_MAC_free(mac_);
  }
  OpenSSLFloor(const OpenSSLFloor&) = delete;
  OpenSSLFloor& operator=(const OpenSSLFloor&) = delete;

  void Frame() {
    std::array<std::uint8_t, 16> cmac{};
    std::size_t cmac_length = 0;
    if (EVP_MAC_init(mac_ctx_, kNwkSKey.data(), 16, nullptr) != 1 ||
        EVP_MAC_update(mac_ctx_, kB0.data(), kB0.size()) != 1 ||
        EVP_MAC_update(mac_ctx_, kFrame.data(), kFrame.size() - 4) != 1 ||
        EVP_MAC_final(mac_ctx_, cmac.data(), &cmac_length, cmac.size()) != 1 ||
        CRYPTO_memcmp(cmac.data(), kFrame.data() + kFrame.size() - 4, 4) != 0) {
      std::abort();
    }
    std::array<std::uint8_t, 16> stream{};
    int stream_length = 0;
    if (EVP_EncryptInit_ex2(aes_ctx_, nullptr, kAppSKey.data(), nullptr, nullptr) != 1 ||
        EVP_EncryptUpdate(aes_ctx_, stream.data(), &stream_length, kA1.data(), 16) != 1) {
      std::abort();
    }
    for (std::size_t i = 0; i < payload_.size(); ++i) {
      payload_[i] = static_cast<std::uint8_t>(kFrame[9 + i] ^ stream[i]);
    }
    benchmark::DoNotOptimize(payload_.data());
  }

 private:
  // B0 and A1 of the frame: direction up, DevAddr, FCnt 2, message length 13, block 1.
  static constexpr std::array<std::uint8_t, 16> kB0 = {
      0x49, 0, 0, 0, 0, 0, 0xF1, 0x7D, 0xBE, 0x49, 2, 0, 0, 0, 0, 13};
  static constexpr std::array<std::uint8_t, 16> kA1 = {
      0x01, 0, 0, 0, 0, 0, 0xF1, 0x7D, 0xBE, 0x49, 2, 0, 0, 0, 0, 1};

  EVP_MAC* mac_;
  EVP_MAC_CTX* mac_ctx_;
  EVP_CIPHER* aes_;
  EVP_CIPHER_CTX* aes_ctx_;
  std::array<std::uint8_t, 4> payload_{};
};

inline void BM_OpenSSL_Floor(benchmark::State& state) {
  OpenSSLFloor floor;
  RunOnCpuTime(state, [&] { floor.Frame(); });
  state.SetItemsProcessed(state.iterations());
}

// Runs a receive path `path` (one frame a call) and the floor by turns on one thread, a batch of
// frames each, and gives the ratio of their CPU times as the counter "per_floor". Both then run on
// the machine as it is at that moment, so the ratio holds on a machine whose speed drifts between
// two benchmarks run one after the other (the ratio printed from those is the other figure).
template <class Path>
void RunBesideFloor(benchmark::State& state, Path&& path) {
  constexpr int kBatch = 200;
  OpenSSLFloor floor;
  double path_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kBatch; ++i) path();
    const double middle = ThreadCpuSeconds();
    for (int i = 0; i < kBatch; ++i) floor.Frame();
    path_seconds += middle - start;
    floor_seconds += ThreadCpuSeconds() - middle;
  }
  state.counters["per_floor"] = floor_seconds > 0 ? path_seconds / floor_seconds : 0;
}

// The codec pairs' reporter, which also remembers the CPU time per frame of the receive path
// `path` and of BM_OpenSSL_Floor, so that their ratio is measured as the pairs' are.
class FloorReporter : public RatioReporter {
 public:
  explicit FloorReporter(std::string path) : path_(std::move(path)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (name == path_ + "_BesideFloor") {
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
        if (auto c = run.counters.find("per_floor"); c != run.counters.end()) beside_ = c->second;
        continue;
      }
      if (name != path_ && name != "BM_OpenSSL_Floor") continue;
      // With repetitions, the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && times_.count(name) > 0) continue;
      times_[name] = run.GetAdjustedCPUTime();
    }
  }
  void PrintFloorRatio() const {
    auto path = times_.find(path_);
    auto floor = times_.find("BM_OpenSSL_Floor");
    if (path != times_.end() && floor != times_.end() && floor->second > 0) {
      std::printf(
          "\n%s / BM_OpenSSL_Floor (CPU time per frame; 1 means no cost beyond the crypto): "
          "%.2f\n",
          path_.c_str(),
          path->second / floor->second);
    }
    if (beside_ > 0) {
      std::printf("%s / BM_OpenSSL_Floor, the two by turns in one benchmark: %.2f\n",
                  path_.c_str(),
                  beside_);
    }
  }

 private:
  std::string path_;
  std::map<std::string, double> times_;
  double beside_ = 0;
};

}  // namespace trevalon::bench
