/*
 * Wraps a stdio stream for report writing. Each way of creating one returns the platform's error
 * if the open fails. write does nothing once an error is stored, so a caller can write freely and
 * check only the result of close. close reports the first failure.
 */
#include "report/outfile.h"

#include <cerrno>

#include "platform/files.h"
#include "platform/newfile.h"

namespace fdsa {

Expected<OutFile> OutFile::create(const std::string& path) {
  auto f = platform::createFile(path);
  if (!f) return std::unexpected(f.error());
  return OutFile(*f);
}

Expected<OutFile> OutFile::createNew(const std::string& path) {
  auto f = platform::createNewFile(path);
  if (!f) return std::unexpected(f.error());
  return OutFile(*f);
}

Expected<OutFile> OutFile::createTempBeside(const std::string& path, std::string& temp) {
  auto t = platform::createTempBeside(path);
  if (!t) return std::unexpected(t.error());
  temp = std::move(t->path);
  return OutFile(t->file);
}

OutFile OutFile::borrow(std::FILE* f) {
  OutFile o(f);
  o.owned_ = false;
  return o;
}

OutFile::~OutFile() {
  if (f_ && owned_) std::fclose(f_);
}

void OutFile::write(std::string_view s) {
  if (err_ != 0 || s.empty()) return;
  errno = 0;
  // When errno was not set, EIO is recorded instead.
  if (std::fwrite(s.data(), 1, s.size(), f_) != s.size()) err_ = errno ? errno : EIO;
}

Status OutFile::close() {
  if (!f_) return {};
  errno = 0;
  if (std::fflush(f_) != 0 && err_ == 0) err_ = errno ? errno : EIO;
  errno = 0;
  // A borrowed stream is flushed but not closed. Clearing f_ makes the destructor and any later
  // close do nothing.
  if (owned_ && std::fclose(f_) != 0 && err_ == 0) err_ = errno ? errno : EIO;
  f_ = nullptr;
  if (err_ != 0) return std::unexpected(platform::ioError(err_));
  return {};
}

Status writeFile(const std::string& path, std::string_view text) {
  auto f = OutFile::create(path);
  if (!f) return std::unexpected(f.error());
  f->write(text);
  return f->close();
}

}  // namespace fdsa
