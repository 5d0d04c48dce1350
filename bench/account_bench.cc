// Looking an application up on the account server with the account client, beside the floor: bare
// libcurl GETs of the same path, with the same headers, answered with the same body by the same
// scripted server on loopback. The request layer alone (Open and Drain: the same request, the
// answer read and not decoded) shows how the difference splits between sending and decoding.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "account-lib/account.h"
#include "testing/accountserver/account_server.h"

namespace trevalon::bench {
namespace {

constexpr const char* kPath = "/api/v2/applications/bench-app";
constexpr const char* kBody =
    R"({"id":"bench-app","name":"Bench application","euis":["70B3D57ED0000001"],)"
    R"("access_keys":[{"name":"default key","key":"ttn-account-v2.bench","rights":["messages:up:r",)"
    R"("messages:down:w","devices"]}],"created":"2018-06-20T11:34:21.5Z",)"
    R"("collaborators":[{"username":"bench","rights":["settings","devices","collaborators"]}]})";

testkit::accountserver::AccountServer& Server() {
  static testkit::accountserver::AccountServer* server = [] {
    auto started = testkit::accountserver::AccountServer::Start({});
    if (!started.ok()) Panic(started.error().Text());
    started.value()->On("GET", kPath, testkit::accountserver::Reply::JSON(kBody));
    return std::move(*started).release();
  }();
  return *server;
}

void BM_FindApplication(benchmark::State& state) {
  auto account = account::Account::New(Server().Address());
  account->WithLogger(log::Noop());
  for (auto _ : state) {
    auto app = account->FindApplication("bench-app");
    if (!app.ok()) {
      state.SkipWithError(app.error().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(app->ID);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindApplication)->UseRealTime();

std::size_t Collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One easy handle kept for the whole run (so its connection stays open), the same request headers,
// the body read into a string and nothing else.
void BM_BareCurlGet(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  const std::string url = Server().Address() + kPath;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: application/json");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(curl) != CURLE_OK || body.size() != std::string(kBody).size()) {
      state.SkipWithError("bare GET failed");
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCurlGet)->UseRealTime();

void BM_RequestLayer(benchmark::State& state) {
  account::util::Client client;
  client.server = Server().Address();
  const account::util::Request request{.method = "GET",
                                       .path = kPath,
                                       .strategy = account::auth::Public(),
                                       .body = {},
                                       .target = {}};
  for (auto _ : state) {
    auto body = account::util::Open(client, request);
    Error err = body.ok() ? (*body)->Drain() : body.error();
    if (err) {
      state.SkipWithError(err.Text().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequestLayer)->UseRealTime();

}  // namespace
}  // namespace trevalon::bench

BENCHMARK_MAIN();
