// The external subtitle loader: finds the SubRip (.srt) or SubStation Alpha (.ass, .ssa) file of
// a video, reads and decodes it, cuts it into cues and answers the text for a playback time.
//
// The player makes one loader per start or seek, sets the record's encoding, calls one of the
// initialisers and then asks for text ten times a second. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/st_item.h"

namespace velk {

class StHelper {
 public:
  static constexpr int kSubRip = 0;
  static constexpr int kSubStationAlpha = 1;
  // Files larger than this, or holding a longer line once decoded, are refused.
  static constexpr size_t kMaxFileBytes = 10u * 1024 * 1024;
  static constexpr size_t kMaxLineBytes = 64u * 1024;
  // SubRip cues taken by one parsing pass.
  static constexpr int kSrtCuesPerPass = 20000;

  void setStEncoding(std::string name) { stEncoding_ = std::move(name); }
  const std::string& stEncoding() const { return stEncoding_; }

  // Finds the subtitle file of the video among the media library's subtitle files (the folder
  // listed last) and decodes it; cues ending before start_ms are not kept.
  void initSubTitle(const std::string& videoName, int start_ms);
  // The same over a given list of subtitle paths.
  void initSubTitle(const std::string& videoName, int start_ms,
                    const std::vector<std::string>& stFiles);
  // Decodes the given file (a device path).
  void initSubtitleDirectly(const std::string& path, int start_ms);
  // Decodes the bytes of a file of the given type (kSubRip or kSubStationAlpha).
  void initSubtitleBytes(std::string_view bytes, int stType, int start_ms);

  // Whether a subtitle file of a known type was read and decoded (even one without cues).
  bool hasST() const { return hasST_; }

  // Writes the text of the cue for time t_ms into out ("" between cues); parses more cues when
  // two or fewer are held. Without a decoded file, out is left as it is.
  void getMatchedSubTitle(int64_t t_ms, std::string& out);

  const std::vector<StItem>& subTitleArray() const { return subTitleArray_; }
  size_t fileLength() const { return fileLength_; }
  int curStIndex() const { return curStIndex_; }

  // The path of the subtitle file matching a video name or path, or "": the first entry whose
  // file name contains the video's file name without its extension. Folder names never match,
  // and an empty name matches nothing.
  static std::string getSubtitleName(const std::string& video);
  static std::string getSubtitleName(std::string_view video,
                                     const std::vector<std::string>& stFiles);
  // kSubRip for a path ending in ".srt", kSubStationAlpha for ".ass" or ".ssa" (any case);
  // nothing for any other path.
  static std::optional<int> typeOfPath(std::string_view path);

  // One SubStation Alpha event, the text after its "Dialogue:" marker, in the usual ten-field
  // layout (layer, start, end, style, name, three margins, effect, text): a cue with the text
  // up to the end of its line, override blocks removed and "\N" made a line break. Nothing for
  // an event with fewer fields or a malformed time.
  static std::optional<StItem> getPureAssText(std::string_view event);
  // "hh:mm:ss,mmm" to ms; nothing unless it has that shape (decimal digits only).
  static std::optional<int64_t> getMicroSeconds(std::string_view text);
  // "h:mm:ss.cc" (hundredths) to ms; nothing unless it has that shape.
  static std::optional<int64_t> getMicroSeconds_ASS(std::string_view text);
  // The cue text of an event's text field: override blocks removed, "\N" to CR LF, then the
  // line's CR LF and one more. The field ends at the first line break.
  static std::string assCueText(std::string_view field);

 private:
  // Forgets any earlier file: each initialiser starts from nothing.
  void reset();
  void parseSubtitle(const std::string& path);
  void fillSubTitleArray();
  void fillSubTitleArray_Srt();
  void fillSubTitleArray_Ass();

  std::vector<StItem> subTitleArray_;
  bool decoded_ = false;  // subTitleArray_ exists
  size_t fileLength_ = 0;
  std::string stBuf_;  // decoded text not parsed yet, lines ending in CR LF
  bool hasST_ = false;
  int64_t iStartTimeStamp_ = 0;
  int stType_ = kSubRip;
  int curStIndex_ = 0;
  std::string stEncoding_ = "Auto";
};

}  // namespace velk
