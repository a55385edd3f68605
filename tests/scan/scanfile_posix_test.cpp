// Scan files that are not regular readable files: a fifo must not block the reader, and a file the
// user may not read fails with the system's reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixtures/tree.h"
#include "scan/scanfile/output.h"
#include "scan/scanfile/reader.h"

namespace fdsa::scanfile {
namespace {

namespace fs = std::filesystem;

struct Nothing : Consumer {
  Status header(const Header&) override { return {}; }
  Status enterFolder(const Entry&) override { return {}; }
  Status file(const Entry&) override { return {}; }
  Status leaveFolder() override { return {}; }
};

TEST(ScanFilePosix, FifoAndUnreadableFile) {
  const fixtures::Tree tree;  // a folder of its own: two runs at once never meet
  const fs::path dir = tree.root();
  fs::permissions(dir, fs::perms::all);
  const std::string fifo = (dir / "scan.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  Nothing n;
  auto st = readFile(fifo, n);  // returns at once: nothing writes to the fifo
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().text, "not a regular file");

  const std::string locked = (dir / "locked.json").string();
  std::ofstream(locked) << "[1,2,{},[{\"name\":\"/\"}]]";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  // Root reads any file: the refusal is seen as an unprivileged user, in a child process.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(9);
        Nothing c;
        auto r = readFile(locked, c);
        std::fprintf(stderr, "%s\n", r ? "read" : r.error().text.c_str());
        std::_Exit(r ? 0 : 3);
      },
      ::testing::ExitedWithCode(3), "ermission denied|ccess denied");
}

// A link planted where an export writes (the old fixed temporary name, or the final name) is never
// written through: the file it points to stays, and the export ends as a file of its own.
TEST(ScanFilePosix, ExportFollowsNoPlantedLink) {
  fixtures::Tree tree;
  const fs::path dir = tree.root();
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "precious";
  for (const char* name : {"out.json", "second.json"}) {
    SCOPED_TRACE(name);
    const fs::path final = dir / name;
    const fs::path planted = name == std::string("out.json") ? dir / "out.json.partial" : final;
    fs::create_symlink(victim, planted);
    auto out = Output::create(final.string());
    ASSERT_TRUE(out.has_value()) << out.error().text;
    ASSERT_TRUE(out->write("[1,2,{}]").has_value());
    ASSERT_TRUE(out->finish().has_value());
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_FALSE(fs::is_symlink(final));
    EXPECT_EQ(fs::file_size(final), 8u);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "out.json.partial"));
}

}  // namespace
}  // namespace fdsa::scanfile
