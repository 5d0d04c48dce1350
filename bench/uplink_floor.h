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

// The floor of receiving kFrame.
inline void BM_OpenSSL_Floor(benchmark::State& state) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* mac_ctx = EVP_MAC_CTX_new(mac);
  char cipher_name[] = "AES-128-CBC";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher_name, 0),
      OSSL_PARAM_construct_end(),
  };
  EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  EVP_CIPHER_CTX* aes_ctx = EVP_CIPHER_CTX_new();
  if (EVP_MAC_CTX_set_params(mac_ctx, params) != 1 ||
      EVP_EncryptInit_ex2(aes_ctx, aes, kAppSKey.data(), nullptr, nullptr) != 1) {
    std::abort();
  }
  // B0 and A1 of the frame: direction up, DevAddr, FCnt 2, message length 13, block 1.
  const std::array<std::uint8_t, 16> b0 = {
      0x49, 0, 0, 0, 0, 0, 0xF1, 0x7D, 0xBE, 0x49, 2, 0, 0, 0, 0, 13};
  const std::array<std::uint8_t, 16> a1 = {
      0x01, 0, 0, 0, 0, 0, 0xF1, 0x7D, 0xBE, 0x49, 2, 0, 0, 0, 0, 1};
  std::array<std::uint8_t, 4> payload{};
  for (auto _ : state) {
    std::array<std::uint8_t, 16> cmac{};
    std::size_t cmac_length = 0;
    if (EVP_MAC_init(mac_ctx, kNwkSKey.data(), 16, nullptr) != 1 ||
        EVP_MAC_update(mac_ctx, b0.data(), b0.size()) != 1 ||
        EVP_MAC_update(mac_ctx, kFrame.data(), kFrame.size() - 4) != 1 ||
        EVP_MAC_final(mac_ctx, cmac.data(), &cmac_length, cmac.size()) != 1 ||
        CRYPTO_memcmp(cmac.data(), kFrame.data() + kFrame.size() - 4, 4) != 0) {
      std::abort();
    }
    std::array<std::uint8_t, 16> stream{};
    int stream_length = 0;
    if (EVP_EncryptInit_ex2(aes_ctx, nullptr, kAppSKey.data(), nullptr, nullptr) != 1 ||
        EVP_EncryptUpdate(aes_ctx, stream.data(), &stream_length, a1.data(), 16) != 1) {
      std::abort();
    }
    for (std::size_t i = 0; i < payload.size(); ++i) {
      payload[i] = static_cast<std::uint8_t>(kFrame[9 + i] ^ stream[i]);
    }
    benchmark::DoNotOptimize(payload.data());
  }
  if (std::string(payload.begin(), payload.end()) != "test") std::abort();
  state.SetItemsProcessed(state.iterations());
  EVP_CIPHER_CTX_free(aes_ctx);
  EVP_CIPHER_free(aes);
  EVP_MAC_CTX_free(mac_ctx);
  EVP_MAC_free(mac);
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
    if (path == times_.end() || floor == times_.end() || floor->second <= 0) return;
    std::printf(
        "\n%s / BM_OpenSSL_Floor (CPU time per frame; 1 means no cost beyond the crypto): "
        "%.2f\n",
        path_.c_str(),
        path->second / floor->second);
  }

 private:
  std::string path_;
  std::map<std::string, double> times_;
};

}  // namespace trevalon::bench
