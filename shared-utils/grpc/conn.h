// A client connection over a grpc++ channel, with our own unary and stream interceptor chains, and
// the options of a call and of a dial.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shared-utils/context/context.h"
#include "shared-utils/context/metadata.h"
#include "shared-utils/grpc/message_ref.h"
#include "utils/errors/error.h"

namespace grpc {
class ChannelCredentials;
class ClientContext;
class Channel;
}  // namespace grpc

namespace trevalon::rpc {

// Calls and their helpers take the shared call context and its metadata by these names.
using context::CancelFunc;
using context::Clock;
using context::Context;
using context::Duration;
using context::ErrCanceled;
using context::ErrDeadlineExceeded;
using context::Metadata;
using context::Peer;

// Changes one call: runs on the call's grpc::ClientContext before the call starts, and optionally
// reads it after the call ended (to hand out headers and trailers).
struct CallOption {
  std::function<void(::grpc::ClientContext&)> before;
  std::function<void(const ::grpc::ClientContext&)> after;
};
using CallOptions = std::vector<CallOption>;

// Waits for the connection to become ready instead of failing at once while it is not.
CallOption WaitForReady(bool wait);
// Stores the server's initial metadata (headers) of the call in `out` once the call ended.
CallOption Header(Metadata* out);
// Stores the server's trailing metadata of the call in `out` once the call ended.
CallOption Trailer(Metadata* out);

// Whether each side of a stream sends more than one message.
struct StreamDesc {
  std::string stream_name;
  bool server_streams = false;
  bool client_streams = false;
};

// A client stream. One thread may receive while another sends; neither operation may run twice at
// once. Errors of failed streams are gRPC status errors (Error::FromStatus); the end of a server's
// messages is ErrEOF().
class ClientStream {
 public:
  virtual ~ClientStream() = default;
  // Ends the sending side.
  virtual Error CloseSend() = 0;
  // The stream's context: done once the stream ended; carries the peer once it is known.
  virtual Context StreamContext() = 0;
  // Waits for the server's headers.
  virtual Result<Metadata> Header() = 0;
  virtual Error RecvMsg(MessageRef m) = 0;
  virtual Error SendMsg(ConstMessageRef m) = 0;
  // The server's trailers; complete only after RecvMsg returned an error.
  virtual Metadata Trailer() = 0;
};
using ClientStreamPtr = std::shared_ptr<ClientStream>;

class Conn;

// Continuation style: each interceptor gets `next`, which runs the interceptors after it and then
// the library's call (or stream opener).
using UnaryInvoker = std::function<Error(const Context& ctx,
                                         std::string_view method,
                                         ConstMessageRef req,
                                         MessageRef reply,
                                         Conn& cc,
                                         const CallOptions& opts)>;
using UnaryInterceptor = std::function<Error(const Context& ctx,
                                             std::string_view method,
                                             ConstMessageRef req,
                                             MessageRef reply,
                                             Conn& cc,
                                             const UnaryInvoker& next,
                                             const CallOptions& opts)>;
using Streamer = std::function<Result<ClientStreamPtr>(const Context& ctx,
                                                       const StreamDesc& desc,
                                                       Conn& cc,
                                                       std::string_view method,
                                                       const CallOptions& opts)>;
using StreamInterceptor = std::function<Result<ClientStreamPtr>(const Context& ctx,
                                                                const StreamDesc& desc,
                                                                Conn& cc,
                                                                std::string_view method,
                                                                const Streamer& next,
                                                                const CallOptions& opts)>;

// A dial target, "host:port" (an IPv6 host in brackets), split once into its host and port and
// passed on as this value: the announcement, the pool and the dial read its parts instead of
// splitting the text again. A text that does not split still names a target (the pool keys its
// dials by the text); it keeps the error that says why, and a dial of it fails with that error.
class HostPort {
 public:
  // Splits `text`; Err() then is "address <text>: missing port in address", "...: missing ']' in
  // address", "...: too many colons in address", "...: unexpected '[' in address", "...:
  // unexpected ']' in address", or no error.
  explicit HostPort(std::string_view text);

  // The target as given.
  const std::string& Text() const { return text_; }
  // The host without brackets, and the port as written (unchecked); both empty when the text does
  // not split.
  const std::string& Host() const { return host_; }
  const std::string& Port() const { return port_; }
  // Why the text does not split.
  const Error& Err() const { return err_; }

 private:
  std::string text_;
  std::string host_;
  std::string port_;
  Error err_;
};

// What a dial is made of; built up by DialOptions in order.
struct DialSettings {
  std::vector<UnaryInterceptor> unary_interceptors;    // outermost first
  std::vector<StreamInterceptor> stream_interceptors;  // outermost first
  std::shared_ptr<::grpc::ChannelCredentials> credentials;
  bool insecure = false;
  bool block = false;
  // How long a blocking dial waits for the channel to be ready; zero or less: no limit.
  Duration block_timeout = std::chrono::seconds(30);
  // grpc channel arguments (keep-alive, reconnect back-off, ...), by name.
  std::vector<std::pair<std::string, int>> int_args;
  std::vector<std::pair<std::string, std::string>> string_args;
};
using DialOption = std::function<void(DialSettings&)>;
using DialOptions = std::vector<DialOption>;

// Appends interceptors to the dial's chains (the first one given is the outermost).
DialOption WithChainUnaryInterceptor(std::vector<UnaryInterceptor> interceptors);
DialOption WithChainStreamInterceptor(std::vector<StreamInterceptor> interceptors);
// TLS (or other) transport credentials; without them a dial needs WithInsecure.
DialOption WithTransportCredentials(std::shared_ptr<::grpc::ChannelCredentials> creds);
// Plain text, no transport security.
DialOption WithInsecure();
// The dial returns only when the channel is ready, or fails at the first failed connection attempt
// or when `limit` passes first (zero or less: no limit); without WithBlock the dial returns at once
// and connects in the background.
DialOption WithBlock();
DialOption WithBlockTimeout(Duration limit);
// A grpc channel argument.
DialOption WithChannelArgument(std::string name, int value);
DialOption WithChannelArgument(std::string name, std::string value);

// Always owned by a ConnPtr (Dial makes it so): a stream that reopens later keeps its connection
// alive through shared_from_this.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // One unary call through the unary chain. Fails with the call's status error; a reply that does
  // not decode fails with Internal "grpc: failed to unmarshal the received message: <error>".
  [[nodiscard]] Error Invoke(const Context& ctx,
                             std::string_view method,
                             ConstMessageRef req,
                             MessageRef reply,
                             const CallOptions& opts = {});
  // Opens a stream through the stream chain.
  [[nodiscard]] Result<ClientStreamPtr> NewStream(const Context& ctx,
                                                  const StreamDesc& desc,
                                                  std::string_view method,
                                                  const CallOptions& opts = {});

  // The library's own call and stream opener: what the innermost `next` runs.
  [[nodiscard]] Error InvokeDirect(const Context& ctx,
                                   std::string_view method,
                                   ConstMessageRef req,
                                   MessageRef reply,
                                   const CallOptions& opts);
  [[nodiscard]] Result<ClientStreamPtr> NewStreamDirect(const Context& ctx,
                                                        const StreamDesc& desc,
                                                        std::string_view method,
                                                        const CallOptions& opts);

  // Closes the connection: later calls fail with Canceled "grpc: the client connection is
  // closing"; so does a second Close.
  Error Close();
  bool Closed() const;

  // The target as dialled ("host:port").
  const std::string& Target() const { return target_; }
  // True when the connection uses transport credentials (TLS), false for plain text.
  bool Secure() const { return secure_; }
  // The channel, or nullptr once closed.
  std::shared_ptr<::grpc::Channel> Channel() const;

  struct Live;  // the channel and its generic stub, dropped by Close

 private:
  friend Result<std::shared_ptr<Conn>> Dial(const Context& ctx,
                                            const HostPort& target,
                                            const DialOptions& opts);
  Conn(std::string target,
       bool secure,
       std::shared_ptr<::grpc::Channel> channel,
       DialSettings settings);
  std::shared_ptr<Live> LiveOrNull() const;
  UnaryInvoker UnaryNext(std::size_t i) const;
  Streamer StreamNext(std::size_t i) const;

  const std::string target_;
  const bool secure_;
  const std::vector<UnaryInterceptor> unary_;
  const std::vector<StreamInterceptor> stream_;
  mutable std::mutex mu_;
  std::shared_ptr<Live> live_;
};
using ConnPtr = std::shared_ptr<Conn>;

// The error of a call on a closed connection.
Error ErrClientConnClosing();

// Dials `target`, which must be "host:port" (an IPv6 host in brackets) and is resolved by DNS only.
// Fails when the target is malformed, when neither credentials nor WithInsecure were given, and,
// for a blocking dial, at the first failed connection attempt with "could not connect to <target>:
// <the library's reason>", with the context's error when it ends first, or ErrDeadlineExceeded()
// when the block limit passes.
[[nodiscard]] Result<ConnPtr> Dial(const Context& ctx,
                                   const HostPort& target,
                                   const DialOptions& opts);
// As above, splitting the text first.
[[nodiscard]] Result<ConnPtr> Dial(const Context& ctx,
                                   std::string_view target,
                                   const DialOptions& opts);
[[nodiscard]] Result<ConnPtr> Dial(std::string_view target, const DialOptions& opts);

// grpc 1.51 shares one completion queue among the callback calls of all channels and servers, and
// frees it when its last user goes; when users come and go, that freeing can race and free it
// twice. This makes one callback call on a channel that lives as long as the process, so the queue
// is never freed. Opening a stream calls it (unary calls do not use the queue); servers with
// callback services call it before they start.
void HoldCallbackQueue();

}  // namespace trevalon::rpc
