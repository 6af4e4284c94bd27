// The now-playing store: the current dictionary and the history of what was published.
#include <gtest/gtest.h>

#include "platform/av/now_playing.h"

namespace velk::platform::av {
namespace {

TEST(NowPlayingInfoCenter, KeepsTheCurrentInfoAndEveryPublication) {
  NowPlayingInfoCenter center;
  // A new center starts with an empty dictionary.
  EXPECT_TRUE(center.nowPlayingInfo().empty());

  auto still = std::make_shared<StillImage>();
  still->width = 2;
  still->height = 1;
  NowPlayingInfo first{{kMPMediaItemPropertyTitle, std::string("clip.mp4")},
                       {kMPMediaItemPropertyPlaybackDuration, int64_t{120}},
                       {kMPNowPlayingInfoPropertyElapsedPlaybackTime, int64_t{3}},
                       {kMPNowPlayingInfoPropertyPlaybackRate, 1.5},
                       {kMPMediaItemPropertyArtwork, std::shared_ptr<const StillImage>(still)}};
  // Values keep their variant types: the title is a string, the duration and elapsed time are
  // int64_t, the rate is a double and the artwork is a shared image pointer, so the std::get calls
  // below must name the same types.
  center.setNowPlayingInfo(first);
  NowPlayingInfo second{{kMPMediaItemPropertyTitle, std::string("radio")},
                        {kMPMediaItemPropertyPlaybackDuration, int64_t{108000}}};
  // A second publication replaces the whole dictionary, while history keeps both in order, with
  // the first still holding its artwork.
  center.setNowPlayingInfo(second);

  const NowPlayingInfo now = center.nowPlayingInfo();
  EXPECT_EQ(std::get<std::string>(now.at(kMPMediaItemPropertyTitle)), "radio");
  EXPECT_EQ(now.count(kMPMediaItemPropertyArtwork), 0u);  // replaced, not merged

  const auto history = center.history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_DOUBLE_EQ(std::get<double>(history[0].at(kMPNowPlayingInfoPropertyPlaybackRate)), 1.5);
  EXPECT_EQ(std::get<int64_t>(history[0].at(kMPMediaItemPropertyPlaybackDuration)), 120);
  EXPECT_EQ(std::get<std::shared_ptr<const StillImage>>(history[0].at(kMPMediaItemPropertyArtwork))->width, 2);

  // Clearing history leaves the current info untouched, so its two keys remain.
  center.clearHistory();
  EXPECT_TRUE(center.history().empty());
  EXPECT_EQ(center.nowPlayingInfo().size(), 2u);
  // Publishing an empty dictionary is how the current info is emptied.
  center.setNowPlayingInfo({});
  EXPECT_TRUE(center.nowPlayingInfo().empty());
}

}  // namespace
}  // namespace velk::platform::av
