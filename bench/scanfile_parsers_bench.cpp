// Which streaming JSON parser reads scan files: Boost.JSON's basic_parser against nlohmann's SAX
// interface, both fed 64 KiB pieces of the same file and counting objects, strings and numbers.
// Usage: scanfile_parsers_bench FILE
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Counts {
  long objects = 0, strings = 0, numbers = 0;
};

// Counts only completed values: the *_part callbacks fire for the pieces of a string or number
// split across two 64 KiB writes, and only the closing on_string or on_int64/on_uint64/on_double
// adds one, so a split value still counts once. Keys are not counted, matching NlohmannSax::key.
// Every callback returns true so parsing goes on, and the size limits set to the largest
// std::size_t stop no file on length.
struct BoostHandler {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  Counts c;
  using ec = boost::system::error_code;
  bool on_document_begin(ec&) { return true; }
  bool on_document_end(ec&) { return true; }
  bool on_object_begin(ec&) { ++c.objects; return true; }
  bool on_object_end(std::size_t, ec&) { return true; }
  bool on_array_begin(ec&) { return true; }
  bool on_array_end(std::size_t, ec&) { return true; }
  bool on_key_part(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_key(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_string_part(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_string(boost::json::string_view, std::size_t, ec&) { ++c.strings; return true; }
  bool on_number_part(boost::json::string_view, ec&) { return true; }
  bool on_int64(std::int64_t, boost::json::string_view, ec&) { ++c.numbers; return true; }
  bool on_uint64(std::uint64_t, boost::json::string_view, ec&) { ++c.numbers; return true; }
  bool on_double(double, boost::json::string_view, ec&) { ++c.numbers; return true; }
  bool on_bool(bool, ec&) { return true; }
  bool on_null(ec&) { return true; }
  bool on_comment_part(boost::json::string_view, ec&) { return true; }
  bool on_comment(boost::json::string_view, ec&) { return true; }
};

struct NlohmannSax : nlohmann::json_sax<nlohmann::json> {
  Counts c;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { ++c.numbers; return true; }
  bool number_unsigned(number_unsigned_t) override { ++c.numbers; return true; }
  bool number_float(number_float_t, const string_t&) override { ++c.numbers; return true; }
  bool string(string_t&) override { ++c.strings; return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { ++c.objects; return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Returning false stops the parse, and sax_parse then returns false, which main prints as
  // "(failed)".
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    std::fprintf(stderr, "nlohmann: %s\n", e.what());
    return false;
  }
};

// An input iterator over the file read in 64 KiB pieces, so nlohmann streams too.
struct ChunkIter {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  // The state is held through pointers so that the copies nlohmann makes of the iterator all move
  // the same buffer and position. A default-built iterator has a null file and is always at its
  // end.
  std::FILE* f = nullptr;
  std::vector<char>* buf = nullptr;
  std::size_t* pos = nullptr;
  std::size_t* len = nullptr;
  // When the position reaches the end of the last piece, this reads the next one; a read of zero
  // bytes marks the end. It is const yet changes the shared state through the pointers.
  bool atEnd() const { return !f || (*pos >= *len && !refill()); }
  bool refill() const {
    *len = std::fread(buf->data(), 1, buf->size(), f);
    *pos = 0;
    return *len > 0;
  }
  const char& operator*() const { return (*buf)[*pos]; }
  ChunkIter& operator++() { ++*pos; return *this; }
  // Compares only whether each side is at its end, so the begin iterator equals the default-built
  // end iterator once the file is used up.
  bool operator==(const ChunkIter& o) const { return atEnd() == o.atEnd(); }
};

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<char> buf(1 << 16);
  // Counted only in the Boost pass and reused for nlohmann's MB/s, since both read the same file.
  long bytes = 0;
  {
    auto t0 = std::chrono::steady_clock::now();
    boost::json::parse_options opt;
    // A depth of 10000 lets deeply nested folder trees through, and invalid UTF-8 in names does
    // not stop the parse.
    opt.max_depth = 10000;
    opt.allow_invalid_utf8 = true;
    boost::json::basic_parser<BoostHandler> p(opt);
    std::FILE* f = std::fopen(argv[1], "rb");
    boost::system::error_code ec;
    for (;;) {
      std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
      bytes += static_cast<long>(n);
      // The second argument says whether more input follows: the last call, with n of 0, tells the
      // parser the input has ended so it can finish a value left open, then the loop stops; an
      // error also stops it.
      p.write_some(n > 0, buf.data(), n, ec);
      if (ec || n == 0) break;
    }
    std::fclose(f);
    double s = seconds(t0);
    std::printf("boost.json basic_parser: %.3f s, %.0f MB/s, %ld objects, %ld strings, %ld numbers%s\n", s,
                bytes / s / 1e6, p.handler().c.objects, p.handler().c.strings, p.handler().c.numbers,
                ec ? (" error: " + ec.message()).c_str() : "");
  }
  {
    auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(argv[1], "rb");
    std::size_t pos = 0, len = 0;
    // The 64 KiB buffer from the Boost pass is reused; pos and len start at 0, so the first check
    // for the end reads the first piece.
    ChunkIter b{f, &buf, &pos, &len}, e{};
    NlohmannSax sax;
    bool ok = nlohmann::json::sax_parse(b, e, &sax);
    std::fclose(f);
    double s = seconds(t0);
    std::printf("nlohmann sax:            %.3f s, %.0f MB/s, %ld objects, %ld strings, %ld numbers%s\n", s,
                bytes / s / 1e6, sax.c.objects, sax.c.strings, sax.c.numbers, ok ? "" : " (failed)");
  }
}
