// The bridge's HTTP server on Boost.Beast. Sessions run on strands of a small I/O pool; App's
// operations run on separate pools by their lane (lanes.h), so a long call never holds up the
// event streams, other requests or the calls of another lane. Every request is checked on its head,
// before any of its body is read; connections that have not yet shown the token are few and
// short-lived. The only translation unit that includes Beast: it compiles slowly.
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
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/json_out.h"
#include "host/bridge/assets.h"
#include "host/bridge/bridge.h"
#include "host/bridge/descriptors.h"
#include "host/bridge/disposition.h"
#include "host/bridge/gate.h"
#include "host/bridge/lanes.h"
#include "host/bridge/token.h"
#include "platform/newfile.h"

namespace fdsa::host {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Response = http::response<http::string_body>;

constexpr std::string_view downloadPrefix = "/api/download/";

// A download being sent: the file's response, its serializer, and the file to remove once sent
// where it could not be removed while open.
struct FileSend {
  http::response<http::file_body> res;
  std::optional<http::response_serializer<http::file_body>> sr;
  std::string removeAfter;
  ~FileSend() {
    res.body().close();
    if (!removeAfter.empty()) (void)platform::removeFile(removeAfter);
  }
};

constexpr size_t maxBody = size_t{1} << 20;
// Browsers ignore the port for cookies: every page ever served from 127.0.0.1 adds to the Cookie
// header the page sends here. Chromium and Firefox keep up to 180 cookies of 4 KiB (name and value)
// per host, about 720 KiB in one header; the rest of a browser's head is a few KiB. Up to that a
// request is served, past it answered 431 with how to recover.
constexpr uint32_t maxHeader = 768 * 1024;
// What a connection may hold of a request not yet parsed: a header, a chunk's header line with its
// extensions, or trailers beyond this fail the request instead of growing the buffer.
constexpr size_t maxBuffered = maxHeader + 64 * 1024;
// Events waiting for one page; a page this far behind is dropped rather than slowing the emitter.
constexpr size_t maxQueued = 256;
// What is read and thrown away after refusing a body that is too large, so the client sees the answer.
constexpr size_t maxDrain = size_t{64} << 20;
constexpr size_t maxStrangerDrain = size_t{1} << 20;
constexpr auto idleTimeout = std::chrono::seconds(120);
constexpr auto writeTimeout = std::chrono::seconds(30);
constexpr auto drainTimeout = std::chrono::seconds(10);
// A connection that has not shown the token within this is closed; and of such connections only
// the newest are kept, so that strangers cannot use up the descriptors the page needs.
constexpr auto strangerWait = std::chrono::seconds(5);
constexpr size_t maxStrangers = 64;
// How long stopping waits for calls to end by themselves, and then for their error answers.
constexpr auto stopGrace = std::chrono::milliseconds(500);
constexpr int ioThreads = 2;
// Threads of the quick, slow and waits lanes.
constexpr std::array<int, 3> laneThreads = {4, 8, 8};
constexpr std::string_view endingText = "the program is ending";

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

// An error answer; a call's error also says which result it came from.
std::string errorJson(std::string_view text, std::optional<int64_t> of = std::nullopt) {
  std::string out;
  JsonOut w(out);
  w.beginObject();
  w.s("error", text);
  if (of) w.i("of", *of);
  w.endObject();
  return out;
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

// A request's parser that keeps of the Cookie headers only the cookies of the program's own name:
// pages on other ports of 127.0.0.1 may fill them with more than one field of a message can hold,
// and none of that is read.
class RequestParser : public http::request_parser<http::string_body> {
 public:
  explicit RequestParser(std::string_view cookieName) : cookieName_(cookieName) {}
  // "name=value; ..." of the program's own name, in the order sent.
  const std::string& ownCookies() const { return own_; }

 private:
  void on_field_impl(http::field f, beast::string_view name, beast::string_view value,
                     beast::error_code& ec) override {
    if (f == http::field::cookie) return appendCookies(own_, value, cookieName_);
    // Another field larger than a message holds: the head is too large.
    if (name.size() + 2 > UINT16_MAX || value.size() + 2 > UINT16_MAX) {
      ec = http::error::header_limit;
      return;
    }
    get().insert(f, name, value);
  }

  std::string_view cookieName_;
  std::string own_;
};

class Session;

}  // namespace

struct Bridge::Impl {
  Caller call;
  Fetcher fetch;
  net::io_context ioc{ioThreads};
  // On a strand of their own: stopping closes the acceptor from another thread.
  tcp::acceptor acceptor{net::make_strand(ioc)};
  net::steady_timer retryAccept{acceptor.get_executor()};
  // By lane. Owned by pointer: when a call never ends, its pool is left behind rather than waited for.
  std::array<std::unique_ptr<net::thread_pool>, 3> lanes = {
      std::make_unique<net::thread_pool>(laneThreads[0]), std::make_unique<net::thread_pool>(laneThreads[1]),
      std::make_unique<net::thread_pool>(laneThreads[2])};
  std::vector<std::thread> threads;
  std::optional<Gate> gate;
  std::string url;
  uint16_t port = 0;

  std::mutex streamsMu;
  std::vector<std::shared_ptr<Session>> streams;

  std::mutex strangersMu;
  std::deque<std::weak_ptr<Session>> strangers;  // oldest first; entries gone or known are pruned

  std::mutex callsMu;  // guards the two below
  std::condition_variable callsCv;
  std::vector<std::weak_ptr<Session>> unanswered;  // calls whose answer is not yet written
  int running = 0;                                 // calls inside App

  std::mutex stopMu;  // guards the three below
  bool serving = false;
  bool stopped = false;
  bool stopClean = true;

  void accept();
  void admitStranger(const std::shared_ptr<Session>& s);
  void addStream(std::shared_ptr<Session> s);
  void dropStream(const Session* s);
  void callStarted(const std::shared_ptr<Session>& s);
  void callAnswered(const Session* s);
  void emit(std::string_view name, std::string_view json);
  bool stop();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Bridge::Impl& srv, tcp::socket s)
      : srv_(srv), stream_(std::move(s)), deadline_(std::chrono::steady_clock::now() + strangerWait) {}

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
  }

  // Whether a request of this connection has shown the token; any thread.
  bool known() const { return known_.load(std::memory_order_relaxed); }

  // Closes a connection that is still a stranger, to make room for a newer one; any thread.
  void evict() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->known()) self->close();
    });
  }

  // Answers a call still waiting with an error, as the server stops; any thread.
  void abandonCall() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      self->answer({app::CallResult::failed, std::string(endingText)}, self->callSeq_);
    });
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
    parser_.emplace(srv_.gate->cookieName());
    parser_->header_limit(maxHeader);
    parser_->body_limit(maxBody);
    if (known())
      stream_.expires_after(idleTimeout);
    else
      stream_.expires_at(deadline_);  // one deadline for everything a stranger sends
    http::async_read_header(stream_, buf_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return readFailed(ec);
    if (!admit()) return;
    stream_.expires_after(idleTimeout);  // a stranger until now: its body gets the usual time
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
    if (ec == http::error::header_limit) return headerTooLarge();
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

  // Mostly cookies that pages on other ports of 127.0.0.1 left: only the user can remove them.
  void headerTooLarge() {
    keepAlive_ = false;
    send(reply(http::status::request_header_fields_too_large,
               "the request's headers are larger than 768 KiB, mostly cookies that other programs on "
               "127.0.0.1 left in the browser: delete the browser's cookies for 127.0.0.1 (site settings), "
               "then open the program's address again"),
         true);
  }

  // The checks on the request's head. A refused request is answered without reading its body, and
  // its connection ends; false then.
  bool admit() {
    auto& req = parser_->get();
    version_ = req.version();
    keepAlive_ = req.keep_alive();
    RequestView v{req.method_string(), req.target(), req[http::field::host], req[http::field::origin],
                  req.find(http::field::origin) != req.end(), parser_->ownCookies(),
                  req[http::field::authorization]};
    const Gate& gate = *srv_.gate;
    Verdict verdict = gate.check(v);
    verdict_ = verdict.kind;
    path_.assign(verdict.path);
    if (verdict.kind == Verdict::pass || verdict.kind == Verdict::login) {
      known_.store(true, std::memory_order_relaxed);
      return true;
    }
    keepAlive_ = false;
    const bool bodyFollows = !parser_->is_done();
    switch (verdict.kind) {
      case Verdict::foreignHost:
        send(reply(http::status::forbidden, "this server answers only to 127.0.0.1:" + std::to_string(srv_.port)),
             bodyFollows);
        break;
      case Verdict::foreignOrigin:
        send(reply(http::status::forbidden, "calls from other web sites are refused"), bodyFollows);
        break;
      case Verdict::unauthorized: {
        auto res = reply(http::status::unauthorized,
                         "no valid token: open the address the program printed, with its token");
        res->set(http::field::www_authenticate, "Bearer");
        send(res, bodyFollows);
        break;
      }
      default:
        send(reply(http::status::bad_request, "the request target is not a path"), bodyFollows);
        break;
    }
    return false;
  }

  void handle() {
    if (verdict_ == Verdict::login) {
      auto res = reply(http::status::see_other, "");
      res->set(http::field::location, "/");
      res->set(http::field::set_cookie, srv_.gate->loginCookie());
      return send(res);
    }
    route(parser_->get().method(), path_);
  }

  void route(http::verb method, std::string_view path) {
    if (path == "/api/events") {
      if (method != http::verb::get) return notAllowed("GET");
      return startEvents();
    }
    if (path.starts_with(downloadPrefix)) {
      if (method != http::verb::get) return notAllowed("GET");
      return sendDownload(path.substr(downloadPrefix.size()));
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

  // The written export of `id`, streamed from its file as an attachment.
  void sendDownload(std::string_view id) {
    std::optional<app::DownloadFile> d;
    if (srv_.fetch) d = srv_.fetch(id);
    if (!d) return send(reply(http::status::not_found, "no such download: each is fetched once"));
    auto fs = std::make_shared<FileSend>();
    fs->removeAfter = d->path;
    beast::error_code ec;
    fs->res.body().open(d->path.c_str(), beast::file_mode::scan, ec);
    if (ec) return send(reply(http::status::internal_server_error, "cannot read the download: " + ec.message()));
#ifndef _WIN32
    // An open file stays readable once its name is gone: nothing is left behind, whatever happens.
    (void)platform::removeFile(d->path);
    fs->removeAfter.clear();
#endif
    http::response<http::file_body>& res = fs->res;
    res.result(http::status::ok);
    res.version(version_);
    res.set(http::field::content_type, d->type);
    res.set(http::field::content_disposition, attachmentHeader(d->name));
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Security-Policy", csp);
    res.set("Referrer-Policy", "no-referrer");
    res.keep_alive(keepAlive_);
    res.prepare_payload();
    fs->sr.emplace(res);
    writeFilePiece(std::move(fs));
  }

  // Each piece has the write timeout of its own: a large file over a slow link takes long as a whole.
  void writeFilePiece(std::shared_ptr<FileSend> fs) {
    stream_.expires_after(writeTimeout);
    http::async_write_some(stream_, *fs->sr, [self = shared_from_this(), fs](beast::error_code ec, size_t) {
      if (ec) return self->close();
      if (!fs->sr->is_done()) return self->writeFilePiece(fs);
      if (fs->res.need_eof()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return self->close();
      }
      self->readHeader();
    });
  }

  void notAllowed(std::string_view allow) {
    auto res = reply(http::status::method_not_allowed, "method not allowed here");
    res->set(http::field::allow, allow);
    send(res);
  }

  void callApi(std::string op) {
    stream_.expires_never();
    std::string args = std::move(parser_->get().body());
    callPending_ = true;
    const uint64_t seq = ++callSeq_;
    srv_.callStarted(shared_from_this());
    net::thread_pool& lane = *srv_.lanes[static_cast<size_t>(laneOf(op))];
    net::post(lane, [self = shared_from_this(), op = std::move(op), args = std::move(args), seq] {
      app::CallResult r;
      {
        std::lock_guard lock(self->srv_.callsMu);
        ++self->srv_.running;
      }
      try {
        r = self->srv_.call(op, args);
      } catch (const std::exception& e) {
        r = {app::CallResult::failed, std::string("internal error: ") + e.what()};
      }
      {
        std::lock_guard lock(self->srv_.callsMu);
        --self->srv_.running;
      }
      self->srv_.callsCv.notify_all();
      net::post(self->stream_.get_executor(),
                [self, r = std::move(r), seq]() mutable { self->answer(std::move(r), seq); });
    });
  }

  // The call's answer; only the first counts (the server stopping may have answered already).
  void answer(app::CallResult r, uint64_t seq) {
    if (!callPending_ || answering_ || seq != callSeq_) return;
    answering_ = true;
    switch (r.kind) {
      case app::CallResult::ok: {
        auto res = make(http::status::ok, "application/json");
        std::string& b = res->body();
        b.reserve(r.body.size() + 40);
        b = "{\"result\":";
        b += r.body.empty() ? "null" : r.body;
        if (r.result) {
          b += ",\"of\":";
          b += std::to_string(*r.result);
        }
        b += '}';
        res->prepare_payload();
        return send(res);
      }
      case app::CallResult::failed: {
        auto res = make(http::status::ok, "application/json");
        res->body() = errorJson(r.body, r.result);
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
      if (self->answering_) {
        self->answering_ = self->callPending_ = false;
        self->srv_.callAnswered(self.get());
      }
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
    if (known())
      stream_.expires_after(drainTimeout);
    else
      stream_.expires_at(deadline_);
    stream_.async_read_some(net::buffer(sink_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > (self->known() ? maxDrain : maxStrangerDrain)) return self->close();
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
  beast::flat_buffer buf_{maxBuffered};
  std::optional<RequestParser> parser_;
  std::chrono::steady_clock::time_point deadline_;  // for a stranger's requests
  std::atomic<bool> known_{false};
  Verdict::Kind verdict_ = Verdict::unauthorized;
  std::string path_;
  bool callPending_ = false;  // a call is running for this connection, its answer not yet written
  bool answering_ = false;    // the call's answer is being written
  uint64_t callSeq_ = 0;      // which call of this connection an answer belongs to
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
    if (Status st = closeOnExec(s.native_handle()); !st) {
      s.close(ignored);
    } else {
      auto session = std::make_shared<Session>(*this, std::move(s));
      admitStranger(session);
      session->start();
    }
    accept();
  });
}

void Bridge::Impl::admitStranger(const std::shared_ptr<Session>& s) {
  std::shared_ptr<Session> oldest;
  {
    std::lock_guard lock(strangersMu);
    std::erase_if(strangers, [](const std::weak_ptr<Session>& w) {
      auto p = w.lock();
      return !p || p->known();
    });
    if (strangers.size() >= maxStrangers) {
      oldest = strangers.front().lock();
      strangers.pop_front();
    }
    strangers.push_back(s);
  }
  if (oldest) oldest->evict();
}

void Bridge::Impl::callStarted(const std::shared_ptr<Session>& s) {
  std::lock_guard lock(callsMu);
  unanswered.push_back(s);
}

void Bridge::Impl::callAnswered(const Session* s) {
  {
    std::lock_guard lock(callsMu);
    std::erase_if(unanswered, [s](const std::weak_ptr<Session>& w) {
      auto p = w.lock();
      return !p || p.get() == s;
    });
  }
  callsCv.notify_all();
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

bool Bridge::Impl::stop() {
  std::lock_guard stopLock(stopMu);
  if (stopped) return stopClean;
  stopped = true;
  net::post(acceptor.get_executor(), [this] {
    beast::error_code ignored;
    acceptor.close(ignored);
    retryAccept.cancel();
  });
  {
    // A call about to end gets its own answer; the others an error, so that no page is left
    // waiting on a call that may never end (a prompt, a silent file manager).
    std::unique_lock lock(callsMu);
    callsCv.wait_for(lock, stopGrace, [this] { return unanswered.empty(); });
    for (const auto& w : unanswered)
      if (auto p = w.lock()) p->abandonCall();
    callsCv.wait_for(lock, stopGrace, [this] {
      std::erase_if(unanswered, [](const std::weak_ptr<Session>& w) { return w.expired(); });
      return unanswered.empty();
    });
  }
  ioc.stop();
  for (auto& t : threads) t.join();
  threads.clear();
  for (auto& lane : lanes) lane->stop();
  {
    std::unique_lock lock(callsMu);
    stopClean = callsCv.wait_for(lock, stopGrace, [this] { return running == 0; });
  }
  for (auto& lane : lanes) {
    if (stopClean)
      lane->join();
    else
      (void)lane.release();  // its threads are inside calls that do not end; the process ends without them
  }
  std::lock_guard lock(streamsMu);
  streams.clear();
  return stopClean;
}

Bridge::Bridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Bridge::~Bridge() { stop(); }

const std::string& Bridge::url() const { return impl_->url; }
uint16_t Bridge::port() const { return impl_->port; }
const std::string& Bridge::token() const { return impl_->gate->token(); }
void Bridge::emit(std::string_view name, std::string_view json) { impl_->emit(name, json); }
bool Bridge::stop() { return impl_->stop(); }

void Bridge::serve() {
  std::lock_guard lock(impl_->stopMu);
  if (impl_->serving || impl_->stopped) return;
  impl_->serving = true;
  net::post(impl_->acceptor.get_executor(), [impl = impl_.get()] { impl->accept(); });
  for (int i = 0; i < ioThreads; ++i)
    impl_->threads.emplace_back([io = &impl_->ioc] {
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
}

Expected<std::string> Bridge::startURL() {
  auto path = impl_->gate->newStartPath();
  if (!path) return std::unexpected(path.error());
  return "http://127.0.0.1:" + std::to_string(impl_->port) + *path;
}

Expected<std::unique_ptr<Bridge>> Bridge::start(app::App& app, uint16_t port, std::string token) {
  return start([&app](std::string_view op, std::string_view args) { return app.call(op, args); }, port,
               std::move(token), [&app](std::string_view id) { return app.takeDownload(id); });
}

Expected<std::unique_ptr<Bridge>> Bridge::start(Caller call, uint16_t port, std::string token, Fetcher fetch) {
  raiseDescriptorLimit();
  auto impl = std::make_unique<Impl>();
  impl->call = std::move(call);
  impl->fetch = std::move(fetch);
  tcp::endpoint ep(net::ip::address_v4::loopback(), port);
  beast::error_code ec;
  auto where = [&] { return "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message(); };
  impl->acceptor.open(ep.protocol(), ec);
  if (ec) return fail(where(), ec.value());
  if (Status st = closeOnExec(impl->acceptor.native_handle()); !st) return std::unexpected(st.error());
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

  if (token.empty()) {
    auto fresh = newToken();
    if (!fresh) return std::unexpected(fresh.error());
    token = std::move(*fresh);
  }
  impl->gate.emplace(token, impl->port);
  impl->url = "http://127.0.0.1:" + std::to_string(impl->port) + "/?token=" + token;
  return std::unique_ptr<Bridge>(new Bridge(std::move(impl)));
}

}  // namespace fdsa::host
