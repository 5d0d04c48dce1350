#include "shared-utils/grpc/pool/pool.h"

#include <condition_variable>
#include <thread>

namespace trevalon::rpc::pool {

// One target's dial and its result. The pool's lock guards the map; the entry's own lock guards
// what the worker writes, so waiters, the worker and Close never race.
struct Pool::Entry {
  rpc::HostPort target;
  bool secure = false;
  rpc::DialOptions opts;  // the caller's options, without the pool's
  context::CancelFunc cancel{};

  std::mutex mu{};
  std::condition_variable cv{};
  bool done = false;
  bool closed = false;  // removed from the pool; a connection that arrives later is closed
  rpc::ConnPtr conn{};
  Error err{};
};

// Counts the dials still running, so that a pool outlives none of its workers.
struct Pool::Workers {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;

  void Add() {
    std::lock_guard lock(mu);
    ++running;
  }
  void Done() {
    std::lock_guard lock(mu);
    --running;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return running == 0; });
  }
};

namespace {

struct Job {
  std::shared_ptr<Pool::Entry> entry;
  context::Context ctx;
  rpc::DialOptions opts;  // the pool's followed by the caller's
  Pool::Dialer dialer;
};

// Takes the job by value so that everything it holds (options, credentials, a late connection) is
// released before the worker reports that it has finished.
void RunDial(Job job) {  // NOLINT(performance-unnecessary-value-param)
  Result<rpc::ConnPtr> result = job.dialer(job.ctx, job.entry->target, job.opts);
  rpc::ConnPtr late;
  {
    Pool::Entry& e = *job.entry;
    std::lock_guard lock(e.mu);
    if (e.closed) {
      // Closed while dialling: the waiters get the dial's error, or the cancellation's when the
      // dial made it anyway, and the connection is not left open.
      if (result.ok()) {
        // Closed before the waiters learn the outcome, so none of them sees it open.
        late = std::move(result.value());
        (void)late->Close();
        e.err = job.ctx.Err() ? job.ctx.Err() : context::ErrCanceled();
      } else {
        e.err = result.error();
      }
    } else if (result.ok()) {
      e.conn = std::move(result.value());
    } else {
      e.err = result.error();
    }
    e.done = true;
    e.cv.notify_all();
  }
}

}  // namespace

Pool::Pool(context::Context ctx, rpc::DialOptions opts, Dialer dialer)
    : bg_ctx_(std::move(ctx)),
      dial_options_(std::move(opts)),
      dialer_(std::move(dialer)),
      workers_(std::make_shared<Workers>()) {
  if (!dialer_) {
    dialer_ = [](const context::Context& c,
                 const rpc::HostPort& target,
                 const rpc::DialOptions& o) { return rpc::Dial(c, target, o); };
  }
}

Pool::~Pool() {
  Close();
  workers_->Wait();
}

void Pool::SetContext(context::Context ctx) {
  std::lock_guard lock(mu_);
  bg_ctx_ = std::move(ctx);
}

void Pool::AddDialOption(rpc::DialOptions opts) {
  std::lock_guard lock(mu_);
  for (auto& o : opts) dial_options_.push_back(std::move(o));
}

Result<rpc::ConnPtr> Pool::DialInsecure(const rpc::HostPort& target) {
  return DialTarget(target, false, {rpc::WithInsecure()});
}

Result<rpc::ConnPtr> Pool::DialInsecure(std::string_view target) {
  return DialInsecure(rpc::HostPort(target));
}

Result<rpc::ConnPtr> Pool::DialSecure(const rpc::HostPort& target,
                                      std::optional<tlsconfig::GrpcCredentials> creds) {
  if (!creds) {
    tlsconfig::Config config;
    config.root_cas = RootCAs();
    // An unsplittable target leaves the name empty; the dial itself then reports the target.
    config.server_name = target.Host();
    creds = tlsconfig::NewGrpcCredentials(config);
  }
  return DialTarget(target, true, {WithTransportCredentials(*creds)});
}

Result<rpc::ConnPtr> Pool::DialSecure(std::string_view target,
                                      std::optional<tlsconfig::GrpcCredentials> creds) {
  return DialSecure(rpc::HostPort(target), std::move(creds));
}

Result<rpc::ConnPtr> Pool::DialTarget(const rpc::HostPort& target,
                                      bool secure,
                                      rpc::DialOptions opts) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mu_);
    Key key{target.Text(), secure};
    auto it = conns_.find(key);
    if (it == conns_.end()) {
      entry = std::shared_ptr<Entry>(new Entry{.target = target, .secure = secure, .opts = opts});

      Job job;
      job.entry = entry;
      job.opts = dial_options_;
      job.opts.insert(job.opts.end(), opts.begin(), opts.end());
      job.dialer = dialer_;
      std::tie(job.ctx, entry->cancel) = bg_ctx_.WithCancel();

      workers_->Add();
      std::thread([job = std::move(job), workers = workers_]() mutable {
        RunDial(std::move(job));
        workers->Done();
      }).detach();
      conns_.emplace(std::move(key), entry);
    } else {
      entry = it->second;
    }
  }
  std::unique_lock lock(entry->mu);
  entry->cv.wait(lock, [&] { return entry->done; });
  if (entry->err) return entry->err;
  return entry->conn;
}

void Pool::CloseLocked(std::map<Key, std::shared_ptr<Entry>>::iterator it) {
  std::shared_ptr<Entry> entry = it->second;
  conns_.erase(it);
  rpc::ConnPtr conn;
  {
    std::lock_guard lock(entry->mu);
    entry->closed = true;
    conn = entry->conn;
  }
  entry->cancel();
  if (conn) (void)conn->Close();
}

void Pool::Close(const std::vector<std::string>& targets) {
  std::lock_guard lock(mu_);
  if (targets.empty()) {
    while (!conns_.empty()) CloseLocked(conns_.begin());
    return;
  }
  for (const std::string& target : targets) {
    for (bool secure : {false, true}) {
      auto it = conns_.find(Key{target, secure});
      if (it != conns_.end()) CloseLocked(it);
    }
  }
}

void Pool::CloseConn(const rpc::ConnPtr& conn) {
  if (!conn) return;
  std::lock_guard lock(mu_);
  for (auto it = conns_.begin(); it != conns_.end(); ++it) {
    bool same;
    {
      std::lock_guard entry_lock(it->second->mu);
      same = it->second->conn == conn;
    }
    if (same) {
      CloseLocked(it);
      return;
    }
  }
}

}  // namespace trevalon::rpc::pool
