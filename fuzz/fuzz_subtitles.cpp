// Subtitle files and embedded subtitle packets (alone, or as the display takes them by codec).
// The first byte picks the input kind (and, for files, the encoding); the rest is the file or
// packet. Every lookup must answer "" or the text of a held cue, "Auto" must read any file
// without a byte-order mark as some text, and packet cues must end no earlier than they start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shared_fields.h"
#include "fuzz_support.h"
#include "platform/core/log.h"
#include "player/embedded_subtitle.h"
#include "player/st_helper.h"
#include "player/subtitle_decoding.h"

namespace {

using velk::fuzz::check;

void lookups(velk::StHelper& helper) {
  const int64_t times[] = {0, 0, 1000, 2000, 60000, 3600000, INT64_MAX, 500};
  for (int64_t t : times) {
    std::string out = "x";
    helper.getMatchedSubTitle(t, out);
    const auto& cues = helper.subTitleArray();
    check(helper.curStIndex() >= 0);
    check(cues.empty() || static_cast<size_t>(helper.curStIndex()) < cues.size());
    bool known = out.empty();
    for (const auto& cue : cues) known = known || cue.subTitle == out;
    check(known);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::setLogEnabled(false);
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (choice & 3) {
    case 0:
    case 1: {
      const auto& table = velk::SharedFields::encodingDic();
      velk::StHelper helper;
      // Mostly "Auto" (the first entry); sometimes a named encoding or an unknown name.
      size_t pick = (choice >> 2) % (table.size() + 1);
      const std::string encoding = pick < table.size() ? table[pick].first : "unknown";
      helper.setStEncoding(encoding);
      // "Auto" reads any bytes without a byte-order mark as some text.
      const std::string_view mark = body.substr(0, 2);
      if (encoding == "Auto" && mark != "\xFF\xFE" && mark != "\xFE\xFF" && mark != "\xEF\xBB")
        check(velk::decodeSubtitleBytes(body, encoding).has_value());
      helper.initSubtitleBytes(body, choice & 1, (choice & 0x80) ? 1500 : 0);
      if (body.empty()) check(helper.hasST());
      if (helper.hasST()) {
        lookups(helper);
      } else {  // refused: no cue list, lookups leave the text alone
        std::string out = "x";
        helper.getMatchedSubTitle(0, out);
        check(out == "x");
      }
      break;
    }
    case 2:
      for (const auto& cue : velk::cuesFromAssPacket(body, 1000, choice >> 4)) {
        check(cue.subTitle.size() >= 4);
        if (body.find("Dialogue:") == std::string_view::npos) check(cue.endStamp > cue.startStamp);
      }
      break;
    default:
      if (choice & 4) {
        // A packet as the display takes it, from a stream of one of the kinds it tells apart.
        static const char* const codecs[] = {"subrip", "ass", "mov_text", "webvtt"};
        const char* codec = codecs[(choice >> 3) & 3];
        const auto cues = velk::cuesFromEmbeddedPacket(codec, choice & 0x20, body, 1000, choice >> 6);
        check(velk::isSubStationAlphaCodec(codec) || cues.size() <= 1);
        for (const auto& cue : cues) {
          const std::string shown = velk::subtitleScreenText(cue.subTitle);
          check(shown.find('\r') == std::string::npos && !shown.ends_with('\n'));
          if (body.find("Dialogue:") == std::string_view::npos) check(cue.endStamp > cue.startStamp);
        }
      } else if (auto cue = velk::cueFromMovTextPacket(body, 1000, choice >> 4)) {
        check(cue->endStamp > cue->startStamp &&
              (cue->subTitle.empty() || cue->subTitle.ends_with("\r\n")));
      }
      break;
  }
  return 0;
}
