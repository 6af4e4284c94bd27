/*
 * Reads an MP4's H.264 video into an H264File with libavformat and decodes its packets back with
 * libavcodec into tightly packed pictures keyed by pts, as reference output for tests.
 * withLengthSize and avccWithLengthSize turn the stored four-byte NAL lengths into another prefix
 * size, and runFfmpeg runs the ffmpeg tool.
 */
#include "h264_file.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace velk::test {

bool readH264File(const std::string& path, H264File* out) {
  AVFormatContext* format = nullptr;
  // On failure nothing is written to out; once the input is open, every path below reaches
  // avformat_close_input.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(format, nullptr) >= 0;
  const int index = ok ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
  // Stream info must be read before the best video stream is picked; a best stream that is not
  // H.264 fails the whole read.
  ok = index >= 0 && format->streams[index]->codecpar->codec_id == AV_CODEC_ID_H264;
  if (ok) {
    const AVStream* stream = format->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    out->avcc.assign(par->extradata, par->extradata + par->extradata_size);
    out->width = par->width;
    out->height = par->height;
    out->time_base_num = stream->time_base.num;
    out->time_base_den = stream->time_base.den;
    AVPacket* packet = av_packet_alloc();
    // Packets of other streams are skipped but still unreferenced. out->packets is appended to,
    // not cleared, and keeps the container's decode order.
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index) {
        H264File::Packet p;
        p.data.assign(packet->data, packet->data + packet->size);
        p.pts = packet->pts;
        p.duration = packet->duration;
        p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        out->packets.push_back(std::move(p));
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
  }
  avformat_close_input(&format);
  return ok;
}

namespace {

Picture packed(const AVFrame& frame) {
  Picture p;
  p.width = frame.width;
  p.height = frame.height;
  // Chroma sizes round up, so a 37 x 21 frame has 19 x 11 chroma planes.
  const int cw = (frame.width + 1) / 2, ch = (frame.height + 1) / 2;
  // Copies only w bytes of each row, skipping the linesize padding.
  auto copy = [](const AVFrame& f, int plane, int w, int h, std::vector<uint8_t>* to) {
    for (int row = 0; row < h; ++row) {
      const uint8_t* src = f.data[plane] + ptrdiff_t(row) * f.linesize[plane];
      to->insert(to->end(), src, src + w);
    }
  };
  copy(frame, 0, frame.width, frame.height, &p.y);
  // Only 4:2:0 halves the chroma rows; any other format copies chroma at full height.
  copy(frame, 1, cw, frame.format == AV_PIX_FMT_YUV420P ? ch : frame.height, &p.u);
  copy(frame, 2, cw, frame.format == AV_PIX_FMT_YUV420P ? ch : frame.height, &p.v);
  return p;
}

}  // namespace

std::map<int64_t, Picture> decodePlain(const H264File& file, size_t first) {
  std::map<int64_t, Picture> pictures;
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  // libavcodec may read past the end of extradata, so the avcC copy is followed by zeroed padding
  // bytes.
  codec->extradata = static_cast<uint8_t*>(av_mallocz(file.avcc.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(codec->extradata, file.avcc.data(), file.avcc.size());
  codec->extradata_size = int(file.avcc.size());
  codec->thread_count = 1;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(codec, decoder, nullptr) == 0) {
    auto receive = [&] {
      // Drains every frame that is ready so far; a repeated pts overwrites the earlier picture.
      while (avcodec_receive_frame(codec, frame) == 0) {
        pictures[frame->pts] = packed(*frame);
        av_frame_unref(frame);
      }
    };
    for (size_t i = first; i < file.packets.size(); ++i) {
      const auto& p = file.packets[i];
      av_new_packet(packet, int(p.data.size()));
      std::memcpy(packet->data, p.data.data(), p.data.size());
      packet->pts = p.pts;
      avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      receive();
    }
    // A null packet flushes the decoder, so the frames it held back for reordering are also
    // received.
    avcodec_send_packet(codec, nullptr);
    receive();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  return pictures;
}

std::vector<uint8_t> withLengthSize(const std::vector<uint8_t>& sample, int length_size) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  // Each pass reads one big-endian four-byte length and writes it in length_size bytes, most
  // significant first: a 300-byte NAL with length_size 2 gets 0x01 0x2c.
  while (pos + 4 <= sample.size()) {
    const size_t length = (size_t(sample[pos]) << 24) | (size_t(sample[pos + 1]) << 16) |
                          (size_t(sample[pos + 2]) << 8) | sample[pos + 3];
    pos += 4;
    for (int i = length_size - 1; i >= 0; --i) out.push_back(uint8_t(length >> (8 * i)));
    out.insert(out.end(), sample.begin() + pos, sample.begin() + pos + length);
    pos += length;
  }
  return out;
}

std::vector<uint8_t> avccWithLengthSize(std::vector<uint8_t> avcc, int length_size) {
  // The low two bits of avcC byte 4 hold the length size minus one, and the upper six bits are
  // set; length_size 2 gives 0xfd.
  avcc[4] = uint8_t(0xfc | (length_size - 1));
  return avcc;
}

bool runFfmpeg(const std::string& arguments) {
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 " + arguments + " >/dev/null 2>&1";
  // Output is discarded; success means the command exited with status 0.
  return std::system(command.c_str()) == 0;
}

}  // namespace velk::test
