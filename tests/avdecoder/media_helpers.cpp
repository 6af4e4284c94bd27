/*
 * Test helpers that open media through the decode API, hash what it outputs, and read reference
 * files. OpenedMedia ties the decoder's open and free calls to one object's lifetime. The MD5
 * helpers hash whole buffers, or picture planes row by row through one libavutil context (alloc,
 * init, update, final, free). softwarePackedPictures decodes a file's video, repacks each picture
 * without padding and hashes its planes. wavData pulls the data chunk out of a WAV file.
 */
#include "media_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/paths.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace velk::test {

OpenedMedia::OpenedMedia(const std::string& path, int pick_last, int want_video, int want_audio,
                         int want_subtitle, int threads) {
  // result keeps the init return code; props and table are filled in by the call.
  result = FFmpeg_Init_AVdecoder(path.c_str(), &props, &table, pick_last, want_video, want_audio,
                                 want_subtitle, threads);
}

OpenedMedia::~OpenedMedia() {
  // Teardown runs only if a handle was made: video, then audio, then the rest, and the handle is
  // cleared. The media info table is freed either way.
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
    // Blank and '#' lines are skipped. The hash is the text after the last comma with leading
    // spaces removed.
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

std::string hexOf(const uint8_t (&digest)[16]) {
  char hex[33];
  // Each snprintf of size 3 writes two digits and a NUL, so the last one ends the 32-digit string
  // at hex[32].
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

std::string hexDigest(AVMD5* md5) {
  uint8_t digest[16];
  av_md5_final(md5, digest);
  return hexOf(digest);
}

void hashPlane(AVMD5* md5, const uint8_t* plane, int linesize, int width, int height) {
  // Only width bytes of each row are hashed, which leaves out stride padding; the ptrdiff_t cast
  // keeps row * linesize out of int overflow.
  for (int row = 0; row < height; ++row) av_md5_update(md5, plane + ptrdiff_t(row) * linesize, width);
}

}  // namespace

std::string md5Hex(const uint8_t* data, size_t size) {
  uint8_t digest[16];
  av_md5_sum(digest, data, size);
  return hexOf(digest);
}

std::string pictureMd5(const yuv2rgb& pic) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pic.pix_fmt));
  // An unknown pixel format gives an empty string.
  if (!desc) return {};
  int w = int(pic.width), h = int(pic.height);
  // Chroma sizes round up, so a width of 5 with log2_chroma_w 1 gives 3. The chroma stride is
  // taken as the luma stride shifted by that amount.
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

std::string planesMd5(const uint8_t* y, const uint8_t* u, const uint8_t* v, size_t luma_size) {
  // The three 32-digit digests are joined into 96 characters; each chroma plane is taken as a
  // quarter of luma_size.
  return md5Hex(y, luma_size) + md5Hex(u, luma_size / 4) + md5Hex(v, luma_size / 4);
}

std::vector<PackedPicture> softwarePackedPictures(const std::string& path, int w, int h) {
  OpenedMedia m(path, 1, -1, -1, -1, 1);
  std::vector<PackedPicture> out;
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb pic;
  std::vector<uint8_t> y, u, v;
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    // Asks for B pictures to be decoded and deblocking to be enabled.
    pkt->decodebframe = pkt->deblockenabled = 1;
    FFmpeg_Decode_Video(m.handle(), pkt, &pic);
    if (!pic.got_yuvframe) continue;
    // A positive w takes w and h as given. Otherwise 1918 x 1081 packs to 1912 x 1080.
    const int pw = w > 0 ? w : int(pic.width) & ~7, ph = w > 0 ? h : int(pic.height) & ~1;
    y.assign(size_t(pw) * ph, 0);
    u.assign(y.size() / 4, 0);
    v.assign(y.size() / 4, 0);
    for (int r = 0; r < ph; ++r) std::copy_n(pic.ybuf + r * pic.ylinesize, pw, &y[size_t(r) * pw]);
    for (int r = 0; r < ph / 2; ++r) {
      // Chroma rows are read at half the luma stride, pw / 2 bytes each.
      std::copy_n(pic.ubuf + r * (pic.ylinesize / 2), pw / 2, &u[size_t(r) * pw / 2]);
      std::copy_n(pic.vbuf + r * (pic.ylinesize / 2), pw / 2, &v[size_t(r) * pw / 2]);
    }
    // The time is the packet's pts converted by getpts_q2d.
    out.push_back({getpts_q2d(m.handle(), pkt->av->pts, nullptr, 1),
                   planesMd5(y.data(), u.data(), v.data(), y.size())});
  }
  FFmpeg_Free_Packet(pkt);
  return out;
}

std::vector<uint8_t> wavData(const std::string& path) {
  std::string bytes = readFile(path);
  size_t pos = 12;  // after "RIFF" size "WAVE"
  // Each chunk has a four-byte id and a four-byte size. Odd sizes skip one pad byte, and the
  // result is empty when no data chunk is found.
  while (pos + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    if (bytes.compare(pos, 4, "data") == 0) {
      // A data chunk claiming more than the file holds yields only the bytes present.
      size_t end = std::min(bytes.size(), pos + 8 + size_t(size));
      return std::vector<uint8_t>(bytes.begin() + long(pos + 8), bytes.begin() + long(end));
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace velk::test
