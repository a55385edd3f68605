// The private file that hands the bridge's port and token to an elevated copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/bridge/handover.h"

namespace fdsa::host {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own under the temp directory, named by process id, and uses it as
// XDG_RUNTIME_DIR. TearDown puts the earlier value back; if that value was unset or empty, the
// variable is unset.
class Handovers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fdsa-handover-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Writes a file with any text and mode, for the malformed cases that writeHandover itself never
  // makes.
  std::string write(const std::string& name, const std::string& text, fs::perms perms) {
    std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    fs::permissions(path, perms);
    return path;
  }
  fs::path dir_;
  std::string saved_;
};

// 64 hex digits, the token length the reader accepts.
const std::string handoverTok(64, 'c');

// The file is written inside XDG_RUNTIME_DIR with mode 0600, and reading it yields the same port
// and token and deletes the file.
TEST_F(Handovers, RoundTripLeavesNothingBehind) {
  auto path = writeHandover({8123, handoverTok});
  ASSERT_TRUE(path) << path.error().text;
  EXPECT_TRUE(path->starts_with(dir_.string() + "/"));
  EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  auto h = takeHandover(*path);
  ASSERT_TRUE(h) << h.error().text;
  EXPECT_EQ(h->port, 8123);
  EXPECT_EQ(h->token, handoverTok);
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_EQ(handoverArgs(8123, *path), (std::vector<std::string>{"-serve", "-port", "8123", "-handover", *path}));
}

TEST_F(Handovers, RefusedFiles) {
  const auto priv = fs::perms::owner_read | fs::perms::owner_write;
  // A well-formed file is a magic line, then a port line, then a 64-hex-digit token line.
  const std::string good = "ferncove-handover 1\n8123\n" + handoverTok + "\n";
  struct {
    const char* name;
    std::string text;
    fs::perms perms;
  } cases[] = {
      {"readable by others", good, priv | fs::perms::others_read},
      {"writable by the group", good, priv | fs::perms::group_write},
      {"no magic", "8123\n" + handoverTok + "\n", priv},
      {"port zero", "ferncove-handover 1\n0\n" + handoverTok + "\n", priv},
      {"port too large", "ferncove-handover 1\n70000\n" + handoverTok + "\n", priv},
      {"short token", "ferncove-handover 1\n8123\n" + handoverTok.substr(1) + "\n", priv},
      {"long token", "ferncove-handover 1\n8123\n" + handoverTok + "c\n", priv},
      {"token not hex", "ferncove-handover 1\n8123\n" + std::string(64, 'z') + "\n", priv},
      {"too long", good + std::string(300, 'x'), priv},
  };
  for (const auto& c : cases) {
    std::string path = write("case", c.text, c.perms);
    EXPECT_FALSE(takeHandover(path)) << c.name;
    // A refused file is deleted all the same, so no copy of the token is left.
    EXPECT_FALSE(fs::exists(path)) << c.name << ": removed all the same";
  }
  std::string target = write("target", good, priv);
  // A symbolic link is refused and its target left in place.
  fs::create_symlink(target, dir_ / "link");
  EXPECT_FALSE(takeHandover((dir_ / "link").string())) << "a link";
  EXPECT_TRUE(fs::exists(target)) << "the link's target is left alone";
  EXPECT_FALSE(takeHandover((dir_ / "missing").string()));
}

// Without XDG_RUNTIME_DIR the write fails, and its message names the variable.
TEST_F(Handovers, NoPrivateFolder) {
  unsetenv("XDG_RUNTIME_DIR");
  auto path = writeHandover({8123, handoverTok});
  ASSERT_FALSE(path);
  EXPECT_NE(path.error().text.find("XDG_RUNTIME_DIR"), std::string::npos);
}

}  // namespace
}  // namespace fdsa::host
