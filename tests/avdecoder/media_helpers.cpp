#include "media_helpers.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/paths.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace velk::test {

OpenedMedia::OpenedMedia(const std::string& path, int pick_last, int want_video, int want_audio,
                         int want_subtitle, int threads) {
  result = FFmpeg_Init_AVdecoder(path.c_str(), &props, &table, pick_last, want_video, want_audio,
                                 want_subtitle, threads);
}

OpenedMedia::~OpenedMedia() {
  if (props.AVDecoderHnd) {
    FFmpeg_Free_Video_Decoder(props.AVDecoderHnd);
    FFmpeg_Free_Audio_Decoder(props.AVDecoderHnd);
    FFmpeg_Free_Decoder_Last(props.AVDecoderHnd, &props);
    props.AVDecoderHnd = nullptr;
  }
  FFmpeg_Free_MediaInfo(table, props.total_stream);
}

std::vector<std::string> framemd5Hashes(const std::string& path) {
  std::vector<std::string> hashes;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string hash = line.substr(comma + 1);
    hash.erase(0, hash.find_first_not_of(' '));
    hashes.push_back(hash);
  }
  return hashes;
}

namespace {

std::string hexDigest(AVMD5* md5) {
  uint8_t digest[16];
  av_md5_final(md5, digest);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

void hashPlane(AVMD5* md5, const uint8_t* plane, int linesize, int width, int height) {
  for (int row = 0; row < height; ++row) av_md5_update(md5, plane + ptrdiff_t(row) * linesize, width);
}

}  // namespace

std::string pictureMd5(const yuv2rgb& pic) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pic.pix_fmt));
  if (!desc) return {};
  int w = int(pic.width), h = int(pic.height);
  int cw = AV_CEIL_RSHIFT(w, desc->log2_chroma_w), ch = AV_CEIL_RSHIFT(h, desc->log2_chroma_h);
  int clinesize = pic.ylinesize >> desc->log2_chroma_w;
  AVMD5* md5 = av_md5_alloc();
  av_md5_init(md5);
  hashPlane(md5, pic.ybuf, pic.ylinesize, w, h);
  hashPlane(md5, pic.ubuf, clinesize, cw, ch);
  hashPlane(md5, pic.vbuf, clinesize, cw, ch);
  std::string hex = hexDigest(md5);
  av_free(md5);
  return hex;
}

std::string lumaMd5(const yuv2rgb& pic) {
  AVMD5* md5 = av_md5_alloc();
  av_md5_init(md5);
  hashPlane(md5, pic.ybuf, pic.ylinesize, int(pic.width), int(pic.height));
  std::string hex = hexDigest(md5);
  av_free(md5);
  return hex;
}

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

std::vector<uint8_t> wavData(const std::string& path) {
  std::string bytes = readFile(path);
  size_t pos = 12;  // after "RIFF" size "WAVE"
  while (pos + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    if (bytes.compare(pos, 4, "data") == 0) {
      size_t end = std::min(bytes.size(), pos + 8 + size_t(size));
      return std::vector<uint8_t>(bytes.begin() + long(pos + 8), bytes.begin() + long(end));
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace velk::test
