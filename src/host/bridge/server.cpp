// The bridge's HTTP server on Boost.Beast. Sessions run on strands of a small I/O pool; App's
// operations run on a separate pool, so a long call never holds up the event streams or other
// requests. The only translation unit that includes Beast: it compiles slowly.
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "app/app.h"
#include "host/bridge/assets.h"
#include "host/bridge/bridge.h"
#include "host/bridge/gate.h"
#include "host/bridge/token.h"

namespace fdsa::host {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Response = http::response<http::string_body>;

constexpr size_t maxBody = size_t{1} << 20;
constexpr uint32_t maxHeader = 16 * 1024;
// Events waiting for one page; a page this far behind is dropped rather than slowing the emitter.
constexpr size_t maxQueued = 256;
// What is read and thrown away after refusing a body that is too large, so the client sees the answer.
constexpr size_t maxDrain = size_t{64} << 20;
constexpr auto idleTimeout = std::chrono::seconds(120);
constexpr auto writeTimeout = std::chrono::seconds(30);
constexpr auto drainTimeout = std::chrono::seconds(10);
constexpr int ioThreads = 2;
constexpr int callThreads = 4;

constexpr std::string_view csp =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "font-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr std::string_view continueLine = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::string_view eventsHead =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/event-stream\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "\r\n"
    ": connected\n\n";

std::string errorJson(std::string_view text) {
  return "{\"error\":" +
         nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

// One "event:" line and a "data:" line per line of the payload.
std::string eventText(std::string_view name, std::string_view json) {
  if (json.empty()) json = "null";
  std::string m;
  m.reserve(name.size() + json.size() + 24);
  m += "event: ";
  m += name;
  m += '\n';
  while (true) {
    size_t nl = json.find('\n');
    m += "data: ";
    m += json.substr(0, nl);
    m += '\n';
    if (nl == std::string_view::npos) break;
    json.remove_prefix(nl + 1);
  }
  m += '\n';
  return m;
}

class Session;

}  // namespace

struct Bridge::Impl {
  Caller call;
  net::io_context ioc{ioThreads};
  tcp::acceptor acceptor{ioc};
  net::steady_timer retryAccept{ioc};
  net::thread_pool calls{callThreads};
  std::vector<std::thread> threads;
  std::optional<Gate> gate;
  std::string url;
  uint16_t port = 0;

  std::mutex streamsMu;
  std::vector<std::shared_ptr<Session>> streams;

  std::mutex stopMu;
  bool stopped = false;

  void accept();
  void addStream(std::shared_ptr<Session> s);
  void dropStream(const Session* s);
  void emit(std::string_view name, std::string_view json);
  void stop();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Bridge::Impl& srv, tcp::socket s) : srv_(srv), stream_(std::move(s)) {}

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
  }

  // Queues an event for this page; any thread. A page too far behind is dropped.
  void push(const std::shared_ptr<const std::string>& msg) {
    std::lock_guard lock(qmu_);
    if (dead_) return;
    if (queue_.size() >= maxQueued) {
      dead_ = true;
      net::post(stream_.get_executor(), [self = shared_from_this()] { self->endEvents(); });
      return;
    }
    queue_.push_back(msg);
    if (!writing_) {
      writing_ = true;
      net::post(stream_.get_executor(), [self = shared_from_this()] { self->writeEvents(); });
    }
  }

 private:
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(maxHeader);
    parser_->body_limit(maxBody);
    stream_.expires_after(idleTimeout);
    http::async_read_header(stream_, buf_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return readFailed(ec);
    if (auto len = parser_->content_length(); len && *len > maxBody) return tooLarge();
    if (parser_->is_done()) return handle();  // no body
    auto& req = parser_->get();
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      net::async_write(stream_, net::buffer(continueLine.data(), continueLine.size()),
                       [self = shared_from_this()](beast::error_code e, size_t) {
                         if (e) return self->close();
                         self->readBody();
                       });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buf_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->readFailed(ec);
      self->handle();
    });
  }

  void readFailed(beast::error_code ec) {
    if (ec == http::error::body_limit) return tooLarge();
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return close();
    if (ec.category() == http::make_error_code(http::error::bad_method).category()) {
      keepAlive_ = false;
      return send(reply(http::status::bad_request, "the request is not valid HTTP"));
    }
    close();  // timeout, reset, or the server stopping
  }

  void tooLarge() {
    keepAlive_ = false;
    send(reply(http::status::payload_too_large, "the request body is larger than 1 MiB"), true);
  }

  void handle() {
    auto& req = parser_->get();
    version_ = req.version();
    keepAlive_ = req.keep_alive();
    RequestView v{req.method_string(), req.target(), req[http::field::host], req[http::field::origin],
                  req.find(http::field::origin) != req.end(), req[http::field::cookie],
                  req[http::field::authorization]};
    const Gate& gate = *srv_.gate;
    Verdict verdict = gate.check(v);
    switch (verdict.kind) {
      case Verdict::foreignHost:
        return send(reply(http::status::forbidden, "this server answers only to 127.0.0.1:" +
                                                       std::to_string(srv_.port) + " and localhost:" +
                                                       std::to_string(srv_.port)));
      case Verdict::foreignOrigin:
        return send(reply(http::status::forbidden, "calls from other web sites are refused"));
      case Verdict::unauthorized: {
        auto res = reply(http::status::unauthorized,
                         "no valid token: open the address the program printed, with its token");
        res->set(http::field::www_authenticate, "Bearer");
        return send(res);
      }
      case Verdict::badTarget:
        return send(reply(http::status::bad_request, "the request target is not a path"));
      case Verdict::login: {
        auto res = reply(http::status::see_other, "");
        res->set(http::field::location, "/");
        res->set(http::field::set_cookie, gate.loginCookie());
        return send(res);
      }
      case Verdict::pass:
        break;
    }
    route(req.method(), verdict.path);
  }

  void route(http::verb method, std::string_view path) {
    if (path == "/api/events") {
      if (method != http::verb::get) return notAllowed("GET");
      return startEvents();
    }
    if (path.starts_with("/api/")) {
      if (method != http::verb::post) return notAllowed("POST");
      return callApi(std::string(path.substr(5)));
    }
    if (method != http::verb::get) return notAllowed("GET");
    std::optional<Asset> a = findAsset(path);
    if (!a) return send(reply(http::status::not_found, "no such file"));
    auto res = make(http::status::ok, contentType(a->name));
    res->body().assign(a->data);
    res->prepare_payload();
    send(res);
  }

  void notAllowed(std::string_view allow) {
    auto res = reply(http::status::method_not_allowed, "method not allowed here");
    res->set(http::field::allow, allow);
    send(res);
  }

  void callApi(std::string op) {
    stream_.expires_never();
    std::string args = std::move(parser_->get().body());
    net::post(srv_.calls, [self = shared_from_this(), op = std::move(op), args = std::move(args)] {
      app::CallResult r;
      try {
        r = self->srv_.call(op, args);
      } catch (const std::exception& e) {
        r = {app::CallResult::failed, std::string("internal error: ") + e.what()};
      }
      net::post(self->stream_.get_executor(), [self, r = std::move(r)]() mutable { self->answer(std::move(r)); });
    });
  }

  void answer(app::CallResult r) {
    switch (r.kind) {
      case app::CallResult::ok: {
        auto res = make(http::status::ok, "application/json");
        std::string& b = res->body();
        b.reserve(r.body.size() + 11);
        b = "{\"result\":";
        b += r.body.empty() ? "null" : r.body;
        b += '}';
        res->prepare_payload();
        return send(res);
      }
      case app::CallResult::failed: {
        auto res = make(http::status::ok, "application/json");
        res->body() = errorJson(r.body);
        res->prepare_payload();
        return send(res);
      }
      case app::CallResult::unknownOp:
        return send(reply(http::status::not_found, r.body));
      case app::CallResult::badArgs:
        return send(reply(http::status::bad_request, r.body));
    }
  }

  std::shared_ptr<Response> make(http::status status, std::string_view type) {
    auto res = std::make_shared<Response>(status, version_);
    res->set(http::field::content_type, type);
    res->set(http::field::cache_control, "no-store");
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Content-Security-Policy", csp);
    res->set("Referrer-Policy", "no-referrer");
    res->keep_alive(keepAlive_);
    return res;
  }

  // An answer whose body is {"error": text}; an empty text gives an empty body.
  std::shared_ptr<Response> reply(http::status status, std::string_view text) {
    auto res = make(status, "application/json");
    if (!text.empty()) res->body() = errorJson(text);
    res->prepare_payload();
    return res;
  }

  void send(std::shared_ptr<Response> res, bool drainAfter = false) {
    stream_.expires_after(writeTimeout);
    http::async_write(stream_, *res, [self = shared_from_this(), res, drainAfter](beast::error_code ec, size_t) {
      if (ec) return self->close();
      if (res->need_eof()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (drainAfter) return self->drain();
        return self->close();
      }
      self->readHeader();
    });
  }

  // Reads what the client still sends after a refusal, so that closing does not reset the
  // connection before the client has read the answer.
  void drain() {
    stream_.expires_after(drainTimeout);
    stream_.async_read_some(net::buffer(sink_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > maxDrain) return self->close();
      self->drain();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  // ---- the event stream: the connection from here on only carries events ----

  void startEvents() {
    stream_.expires_never();
    {
      std::lock_guard lock(qmu_);
      queue_.push_back(std::make_shared<const std::string>(eventsHead));
      writing_ = true;
    }
    srv_.addStream(shared_from_this());
    writeEvents();
    watchClose();
  }

  void writeEvents() {
    {
      std::lock_guard lock(qmu_);
      if (dead_) return;
      inflight_.assign(queue_.begin(), queue_.end());
      queue_.clear();
    }
    bufs_.clear();
    for (const auto& m : inflight_) bufs_.push_back(net::buffer(*m));
    net::async_write(stream_.socket(), bufs_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->endEvents();
      std::lock_guard lock(self->qmu_);
      self->inflight_.clear();
      if (self->queue_.empty() || self->dead_) {
        self->writing_ = false;
        return;
      }
      net::post(self->stream_.get_executor(), [self] { self->writeEvents(); });
    });
  }

  // A page sends nothing on its event stream; the read ends when it goes away.
  void watchClose() {
    stream_.socket().async_read_some(net::buffer(sink_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->endEvents();
      self->watchClose();
    });
  }

  void endEvents() {
    {
      std::lock_guard lock(qmu_);
      dead_ = true;
      queue_.clear();
    }
    close();
    srv_.dropStream(this);
  }

  Bridge::Impl& srv_;
  beast::tcp_stream stream_;
  beast::flat_buffer buf_;
  std::optional<http::request_parser<http::string_body>> parser_;
  unsigned version_ = 11;
  bool keepAlive_ = true;
  std::array<char, 4096> sink_{};
  size_t drained_ = 0;

  std::mutex qmu_;  // guards the queue and the flags below; the writes run on the strand
  std::deque<std::shared_ptr<const std::string>> queue_;
  bool writing_ = false;
  bool dead_ = false;
  std::vector<std::shared_ptr<const std::string>> inflight_;
  std::vector<net::const_buffer> bufs_;
};

}  // namespace

void Bridge::Impl::accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket s) {
    if (ec == net::error::operation_aborted) return;  // stopping
    if (ec) {
      // Out of descriptors, for example: try again shortly instead of spinning.
      retryAccept.expires_after(std::chrono::milliseconds(200));
      retryAccept.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    beast::error_code ignored;
    s.set_option(tcp::no_delay(true), ignored);
    std::make_shared<Session>(*this, std::move(s))->start();
    accept();
  });
}

void Bridge::Impl::addStream(std::shared_ptr<Session> s) {
  std::lock_guard lock(streamsMu);
  streams.push_back(std::move(s));
}

void Bridge::Impl::dropStream(const Session* s) {
  std::lock_guard lock(streamsMu);
  std::erase_if(streams, [s](const auto& p) { return p.get() == s; });
}

void Bridge::Impl::emit(std::string_view name, std::string_view json) {
  auto msg = std::make_shared<const std::string>(eventText(name, json));
  std::lock_guard lock(streamsMu);
  for (const auto& s : streams) s->push(msg);
}

void Bridge::Impl::stop() {
  {
    std::lock_guard lock(stopMu);
    if (stopped) return;
    stopped = true;
  }
  ioc.stop();
  for (auto& t : threads) t.join();
  threads.clear();
  calls.stop();
  calls.join();
  std::lock_guard lock(streamsMu);
  streams.clear();
}

Bridge::Bridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Bridge::~Bridge() { stop(); }

const std::string& Bridge::url() const { return impl_->url; }
uint16_t Bridge::port() const { return impl_->port; }
void Bridge::emit(std::string_view name, std::string_view json) { impl_->emit(name, json); }
void Bridge::stop() { impl_->stop(); }

Expected<std::unique_ptr<Bridge>> Bridge::start(app::App& app, uint16_t port) {
  return start([&app](std::string_view op, std::string_view args) { return app.call(op, args); }, port);
}

Expected<std::unique_ptr<Bridge>> Bridge::start(Caller call, uint16_t port) {
  auto impl = std::make_unique<Impl>();
  impl->call = std::move(call);
  tcp::endpoint ep(net::ip::address_v4::loopback(), port);
  beast::error_code ec;
  auto where = [&] { return "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message(); };
  impl->acceptor.open(ep.protocol(), ec);
  if (ec) return fail(where(), ec.value());
#ifdef _WIN32
  // Windows lets another program take a port bound without this; never share ours.
  impl->acceptor.set_option(net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ec);
#else
  impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
#endif
  impl->acceptor.bind(ep, ec);
  if (ec) return fail(where(), ec.value());
  impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail(where(), ec.value());
  impl->port = impl->acceptor.local_endpoint(ec).port();
  if (ec) return fail(where(), ec.value());

  auto token = newToken();
  if (!token) return std::unexpected(token.error());
  impl->gate.emplace(*token, impl->port);
  impl->url = "http://127.0.0.1:" + std::to_string(impl->port) + "/?token=" + *token;

  impl->accept();
  for (int i = 0; i < ioThreads; ++i)
    impl->threads.emplace_back([io = &impl->ioc] {
      auto guard = net::make_work_guard(*io);
      while (true) {
        try {
          io->run();
          return;
        } catch (const std::exception&) {
          // A failed handler ends its own connection only.
        }
      }
    });
  return std::unique_ptr<Bridge>(new Bridge(std::move(impl)));
}

}  // namespace fdsa::host
