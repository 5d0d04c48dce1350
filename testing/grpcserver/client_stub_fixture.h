// The fixture of a client stub's tests: the package's start-up, a scripted server on loopback, a
// plain connection to it, and the stub on that connection. The connection's interceptor records
// the options and the error of the last call as the call layer saw them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "shared-utils/grpc/conn.h"
#include "testing/grpcserver/grpc_server.h"
#include "utils/errors/error.h"

namespace trevalon::testkit::grpcserver {

// kInit is the stub package's start-up, kNewClient its factory.
template <void (*kInit)(), auto kNewClient>
class ClientStubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kInit();
    auto server = GrpcServer::StartPlain();
    ASSERT_TRUE(server.ok());
    server_ = std::move(server).value();
    auto conn = rpc::Dial(server_->Address(),
                          {rpc::WithInsecure(),
                           rpc::WithBlock(),
                           rpc::WithChainUnaryInterceptor({[this](const context::Context& ctx,
                                                                  std::string_view method,
                                                                  rpc::ConstMessageRef req,
                                                                  rpc::MessageRef reply,
                                                                  rpc::Conn& cc,
                                                                  const rpc::UnaryInvoker& next,
                                                                  const rpc::CallOptions& opts) {
                             last_opts_ = opts.size();
                             last_error_ = next(ctx, method, req, reply, cc, opts);
                             return last_error_;
                           }})});
    ASSERT_TRUE(conn.ok());
    client_ = kNewClient(*conn);
  }

  std::unique_ptr<GrpcServer> server_;
  decltype(kNewClient(rpc::ConnPtr())) client_;
  std::size_t last_opts_ = 0;  // the number of options of the last call
  Error last_error_;           // the error of the last call
};

}  // namespace trevalon::testkit::grpcserver
