// Dropped text/uri-list to local paths: what the Linux window hands to the drop handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gtk/uri_list.h"

namespace fdsa::host {
namespace {

struct UriCase {
  const char* uri;
  const char* path;  // "" when the URI must be skipped
};

// The scheme matches in any case. The authority may be empty, "localhost" in any case, or the
// given host name. Percent escapes decode to raw bytes, and a query or fragment is cut off. Other
// schemes, other hosts, relative paths, bad or truncated escapes and %00 all give "".
TEST(FileUri, DecodesLocalFileUris) {
  const UriCase cases[] = {
      {"file:///home/ann/Music", "/home/ann/Music"},
      {"file:///", "/"},
      {"FILE:///tmp/x", "/tmp/x"},
      {"file://localhost/srv/data", "/srv/data"},
      {"file://LocalHost/srv/data", "/srv/data"},
      {"file://buildbox/srv/data", "/srv/data"},          // this machine's own name
      {"file:/var/log", "/var/log"},                        // no authority
      {"file:///a%20b/c%25d", "/a b/c%d"},
      {"file:///caf%C3%A9/%e2%82%ac", "/caf\xC3\xA9/\xE2\x82\xAC"},
      {"file:///odd%0Aname", "/odd\nname"},
      {"file:///raw%FFbyte", "/raw\xFF" "byte"},           // not UTF-8: kept as bytes
      {"file:///q%3Fx%23y", "/q?x#y"},
      {"file:///cut?query", "/cut"},
      {"file:///cut#fragment", "/cut"},
      // skipped
      {"http://example.com/a", ""},
      {"https:///home/x", ""},
      {"smb://server/share", ""},
      {"file://otherhost/etc/passwd", ""},
      {"file://", ""},
      {"file:relative/path", ""},
      {"file:///bad%2", ""},
      {"file:///bad%", ""},
      {"file:///bad%zz", ""},
      {"file:///nul%00byte", ""},
      {"", ""},
  };
  for (const UriCase& c : cases)
    EXPECT_EQ(pathFromFileUri(c.uri, "buildbox"), c.path) << c.uri;
}

// With no host name given, only an empty authority or "localhost" is local.
TEST(FileUri, NoHostNameAcceptsOnlyEmptyOrLocalhost) {
  EXPECT_EQ(pathFromFileUri("file://localhost/a", ""), "/a");
  EXPECT_EQ(pathFromFileUri("file:///a", ""), "/a");
  EXPECT_EQ(pathFromFileUri("file://x/a", ""), "");
}

struct ListCase {
  const char* name;
  const char* list;
  std::vector<std::string> paths;
};

// Lines split on CR LF or LF and are trimmed of blanks; blank lines and lines starting with "#"
// are skipped, as are items that pathFromFileUri rejects. The order is kept, and so is a trailing
// slash.
TEST(UriList, ListsEveryLocalPathInOrder) {
  const ListCase cases[] = {
      {"one item, no line end", "file:///home/ann", {"/home/ann"}},
      {"several items, CR LF", "file:///a\r\nfile:///b%20c\r\nfile:///d/\r\n", {"/a", "/b c", "/d/"}},
      {"LF only", "file:///a\nfile:///b\n", {"/a", "/b"}},
      {"comments and blank lines", "# from a file manager\r\n\r\nfile:///a\r\n  \r\n#file:///no\r\nfile:///b",
       {"/a", "/b"}},
      {"non-file items skipped", "https://example.com/\r\nfile:///kept\r\nmailto:x@y\r\n", {"/kept"}},
      {"malformed item skipped", "file:///x%G1\r\nfile:///y\r\n", {"/y"}},
      {"surrounding blanks", "  file:///sp  \r\n", {"/sp"}},
      {"empty", "", {}},
      {"only comments", "# nothing\r\n", {}},
  };
  for (const ListCase& c : cases) EXPECT_EQ(pathsFromUriList(c.list, "buildbox"), c.paths) << c.name;
}

TEST(UriList, KeepsANulTerminatedListWhole) {
  // 11 + 2 + 11 + 2 + 1 = 27 keeps the final NUL in the string; it must neither become a path nor
  // lose the items before it.
  const std::string list("file:///one\r\nfile:///two\r\n\0", 27);
  EXPECT_EQ(pathsFromUriList(list, ""), (std::vector<std::string>{"/one", "/two"}));
}

}  // namespace
}  // namespace fdsa::host
