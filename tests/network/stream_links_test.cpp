// The stream catalogue page's addresses: the catalogue page it requests, and what each navigation
// of its web view does (load a catalogue page, play a stream, or nothing).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "network/stream_address.h"
#include "network/stream_links.h"

namespace velk {
namespace {

TEST(StreamLinks, CatalogueAddressCarriesTheAppVersionAndEdition) {
  struct Case {
    const char* server;
    const char* bundle_version;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "1.7.6", "http://127.0.0.1:8080/wapstream.aspx?v=1.76&app=6"},
      {"https://cat.test/", "2.10.1", "https://cat.test/wapstream.aspx?v=2.101&app=6"},
      {"HTTP://cat.test/tv/", "1.0", "HTTP://cat.test/tv/wapstream.aspx?v=1.0&app=6"},
      {"http://cat.test", "10", "http://cat.test/wapstream.aspx?v=10&app=6"},
      {"", "1.7.6", std::nullopt},
      {"cat.test", "1.7.6", std::nullopt},
      {"ftp://cat.test/", "1.7.6", std::nullopt},
      {"http://", "1.7.6", std::nullopt},
      {"http:///path", "1.7.6", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(catalogueAddress(c.server, AppConfig::appVersionFromBundleVersion(c.bundle_version),
                               AppConfig::getCurAppType()),
              c.address)
        << c.server << " " << c.bundle_version;
}

struct Step {
  const char* url;
  bool load;
  std::optional<std::string> address;  // a stream to play, or none
  std::optional<std::string> title;
  int type;
  int stream_type_after;
};

void runSteps(const std::vector<Step>& steps) {
  int stream_type = 0;
  for (const Step& s : steps) {
    const LinkDecision d = decideCatalogueLink(s.url, stream_type);
    EXPECT_EQ(d.load, s.load) << s.url;
    EXPECT_EQ(stream_type, s.stream_type_after) << s.url;
    ASSERT_EQ(d.stream.has_value(), s.address.has_value()) << s.url;
    if (!d.stream) continue;
    EXPECT_EQ(d.stream->resourceAddress, *s.address) << s.url;
    EXPECT_EQ(d.stream->resourceName, s.title) << s.url;
    EXPECT_EQ(d.stream->rscType, s.type) << s.url;
  }
}

TEST(StreamLinks, StreamLinksGiveAddressTitleAndType) {
  const auto none = std::nullopt;
  runSteps({
      // Before any catalogue link the category is 0: music.
      {"http://s.test/live.m3u8#News", false, "http://s.test/live.m3u8", "News", 3, 0},
      {"http://s.test/a.mp3#Radio%20One#forsys", false, "http://s.test/a.mp3#forsys", "Radio One", 3, 0},
      {"http://s.test/x?a+b", false, "http://s.test/x?a b", none, 3, 0},
      {"http://s.test/#A#B", false, "http://s.test/", "AB", 3, 0},
      {"http://s.test/x%2B1#forsys", false, "http://s.test/x+1#forsys", none, 3, 0},
      {"http://s.test/empty#", false, "http://s.test/empty", "", 3, 0},
      {"rtsp://s.test/caf%C3%A9#%E4%B8%AD", false, "rtsp://s.test/café", "中", 3, 0},
      // The title is cut where it occurs whole in the address: here "#forsys" splits it.
      {"mms://s.test/x#N#forsys#N", false, "mms://s.test/x#N#forsys#N", "NN", 3, 0},
      // Whatever the scheme, without "aspx" nothing is loaded.
      {"file:///etc/passwd", false, "file:///etc/passwd", none, 3, 0},
  });
}

TEST(StreamLinks, CatalogueLinksSetTheCategoryOfLaterStreams) {
  const auto none = std::nullopt;
  runSteps({
      {"http://c.test/list.aspx?t=1", true, none, none, 0, 1},
      {"http://s.test/r.mp3", false, "http://s.test/r.mp3", none, 2, 1},
      {"http://c.test/list.aspx?t=2&x=t=1", true, none, none, 0, 2},
      {"http://s.test/tv.m3u8#TV", false, "http://s.test/tv.m3u8", "TV", 1, 2},
      // Its "t=" lies inside "cat=": the category becomes 9, and the next stream's type 0.
      {"http://c.test/list.aspx?cat=9", true, none, none, 0, 9},
      {"http://s.test/v", false, "http://s.test/v", none, 0, 9},
      // A catalogue link without "t=" keeps the category.
      {"http://c.test/index.aspx", true, none, none, 0, 9},
      {"http://c.test/list.aspx?t=x", true, none, none, 0, 0},
      {"http://s.test/m.mp3", false, "http://s.test/m.mp3", none, 3, 0},
      {"http://c.test/list.aspx?t=2", true, none, none, 0, 2},
      // "aspx" anywhere, even in a stream's title, makes a catalogue link.
      {"http://s.test/a.mp3#aspx", true, none, none, 0, 2},
  });
}

TEST(StreamLinks, MalformedLinksAreIgnored) {
  const auto none = std::nullopt;
  runSteps({
      {"http://c.test/list.aspx?t=2", true, none, none, 0, 2},
      // Ends right after "t=": not loaded, the category kept.
      {"http://c.test/list.aspx?t=", false, none, none, 0, 2},
      // Escapes that are not UTF-8, or not escapes at all: nothing plays.
      {"http://s.test/a%FF.mp3", false, none, none, 0, 2},
      {"http://s.test/a%C3.mp3#x", false, none, none, 0, 2},
      {"http://s.test/a%zz.mp3", false, none, none, 0, 2},
      {"http://s.test/a.mp3%", false, none, none, 0, 2},
      {"http://s.test/ok.mp3", false, "http://s.test/ok.mp3", none, 1, 2},
  });
}

TEST(StreamLinks, RemovingOccurrencesScansOnce) {
  EXPECT_EQ(removeOccurrences("a#forsys#forsys", "#forsys"), "a");
  EXPECT_EQ(removeOccurrences("#for#forsyssys", "#forsys"), "#forsys");
  EXPECT_EQ(removeOccurrences("aaa", "aa"), "a");
  EXPECT_EQ(removeOccurrences("abc", ""), "abc");
}

TEST(StreamAddress, OnlyNetworkStreamsAddressesFromPeersAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"http://tv.example/live.m3u8", true},
      {"HTTPS://tv.example:8443/live.m3u8#News", true},
      {"http://radio.example/a.mp3#forsys", true},
      {"rtsp://cam.example/stream", true},
      {"rtmp://live.example/app/key", true},
      {"mmsh://radio.example/x", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"/etc/passwd", false},
      {"concat:/etc/passwd|/etc/group", false},
      {"subfile,,start,0,end,0,:/etc/passwd", false},
      {"pipe:0", false},
      {"data:video/mp4;base64,AAAA", false},
      {"httpproxy://h/x", false},
      {"ftp://files.example/a.mp4", false},
      {"http:///etc/passwd", false},   // no host
      {"http://", false},
      {"http:/h/x", false},
      {"http://h/a b", false},         // a blank
      {"http://h/x\nfile:///etc/passwd", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases) EXPECT_EQ(isNetworkStreamAddress(address), allowed) << address;
}

TEST(ResourceObject, TVAndSeekableVideoCarryPictures) {
  for (int type = 0; type <= 5; ++type) {
    ResourceObject entry;
    entry.rscType = type;
    EXPECT_EQ(entry.hasPictures(), type == 1 || type == 4) << type;
  }
}

}  // namespace
}  // namespace velk
