/*
 * Drives the decompression session end to end and compares its pictures against a plain decode of
 * the same H.264 file. Decoder builds a format description and session, turns packets or raw bytes
 * into exact-size block and sample buffers, and records each output callback. It keeps only weak
 * pointers to the frame references it hands in, so a test can see when the session has let them
 * go. VtDecode loads the fixture and its plain decode once per suite. expectAllPictures requires
 * each tag once, in NV12, equal plane by plane to the plain picture with the same presentation
 * time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "h264_file.h"
#include "platform/vt/vt.h"
#include "support/paths.h"

namespace vt = velk::platform::vt;
using velk::test::H264File;
using velk::test::Picture;

namespace {

constexpr vt::OSType kNv12 = vt::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;

// What a caller hands in as the frame reference.
struct Submitted {
  // A packet index for submit(), or a caller-chosen number for hand-built samples (500, and 1000
  // upward, below).
  size_t tag;
  // Presentation time in the file's time base, as also put into the sample's timing.
  int64_t pts;
};

struct Delivery {
  // A tag of SIZE_MAX and a submitted_pts of -1 mark a callback whose frame reference was empty.
  size_t tag;
  int64_t submitted_pts;
  vt::OSStatus status;
  vt::VTDecodeInfoFlags info;
  // Retained in the callback, so the picture stays usable after the callback returns and after the
  // session is gone.
  vt::CVPixelBufferRef image;
  vt::CMTime pts;
};

// A session over one file's format, recording every callback.
class Decoder {
 public:
  // The file's record and packets use four-byte lengths; any other length_size rewrites the record
  // here and each packet in submit(). Failures are only EXPECTed, so tests ASSERT on session
  // before using it.
  Decoder(const H264File& file, int length_size = 4, vt::CVPixelBufferAttributes attributes = {})
      : file_(file), length_size_(length_size) {
    const auto avcc = velk::test::avccWithLengthSize(file.avcc, length_size);
    EXPECT_EQ(vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
                  vt::kCFAllocatorDefault, vt::kCMVideoCodecType_H264, file.width, file.height,
                  vt::kAvcCAtomType, avcc.data(), avcc.size(), nullptr, &format),
              vt::noErr);
    // this travels as the callback's refcon and is cast back in output(), so a Decoder must
    // outlive its session's callbacks.
    const vt::VTDecompressionOutputCallbackRecord record{&Decoder::output, this};
    EXPECT_EQ(vt::VTDecompressionSessionCreate(vt::kCFAllocatorDefault, format, nullptr,
                                               &attributes, &record, &session),
              vt::noErr);
  }

  // Submits packet `index` of the file, tagged with its index.
  vt::OSStatus submit(size_t index, vt::VTDecodeFrameFlags flags = 0) {
    const auto& p = file_.packets[index];
    const auto bytes = length_size_ == 4 ? p.data : velk::test::withLengthSize(p.data, length_size_);
    return submitBytes(bytes, index, p.pts, p.duration, flags);
  }

  // Submits bytes from an exact-size heap block, so that AddressSanitizer sees any read past it.
  vt::OSStatus submitBytes(const std::vector<uint8_t>& bytes, size_t tag, int64_t pts,
                           int64_t duration = 1, vt::VTDecodeFrameFlags flags = 0,
                           vt::CMFormatDescriptionRef sample_format = nullptr) {
    // new[] of size 0 still returns a usable pointer, and memcpy is skipped because an empty
    // vector's data() may be null. The block is freed when this returns, so a session holding
    // frames must not read these bytes later.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    vt::CMBlockBufferRef data;
    EXPECT_EQ(vt::CMBlockBufferCreateWithMemoryBlock(vt::kCFAllocatorDefault, block.get(),
                                                     bytes.size(), vt::kCFAllocatorNull, nullptr,
                                                     0, bytes.size(), 0, &data),
              vt::noErr);
    // Timing is {duration, presentation, decode} in the file's time base, with the decode time
    // left invalid.
    const vt::CMSampleTimingInfo timing{vt::CMTimeMake(duration, file_.time_base_den),
                                        vt::CMTimeMake(pts, file_.time_base_den),
                                        vt::kCMTimeInvalid};
    vt::CMSampleBufferRef sample;
    // sample_format lets a test send a sample whose description differs from the session's.
    EXPECT_EQ(vt::CMSampleBufferCreate(vt::kCFAllocatorDefault, data, true, nullptr, nullptr,
                                       sample_format ? sample_format : format, 1, 1, &timing, 0,
                                       nullptr, &sample),
              vt::noErr);
    // Only a weak pointer is kept, so referencesReleased() sees it expire once the session drops
    // its copy.
    auto reference = std::make_shared<const Submitted>(Submitted{tag, pts});
    {
      std::lock_guard lock(mutex);
      references.push_back(reference);
    }
    vt::VTDecodeInfoFlags info = 0;
    // The caller's own reference ends with this call; the session keeps what it needs.
    return vt::VTDecompressionSessionDecodeFrame(session, sample, flags, std::move(reference),
                                                 &info);
  }

  // Locked because callbacks may run on other threads while a test reads the count.
  size_t deliveryCount() {
    std::lock_guard lock(mutex);
    return deliveries.size();
  }

  // True only when every reference ever submitted has expired, so the session holds none of them.
  bool referencesReleased() {
    std::lock_guard lock(mutex);
    for (const auto& r : references)
      if (!r.expired()) return false;
    return true;
  }

  // Called before the mutex is taken, so it may call deliveryCount() or session functions; the
  // delivery it receives is not yet counted.
  std::function<void(Delivery&)> on_delivery;  // runs inside the callback
  vt::CMFormatDescriptionRef format;
  vt::VTDecompressionSessionRef session;
  std::mutex mutex;  // guards deliveries and references
  std::vector<Delivery> deliveries;
  std::vector<std::weak_ptr<const Submitted>> references;

 private:
  static void output(void* refcon, const vt::FrameRefCon& frame, vt::OSStatus status,
                     vt::VTDecodeInfoFlags info, const vt::CVImageBufferRef& image, vt::CMTime pts,
                     vt::CMTime) {
    auto* self = static_cast<Decoder*>(refcon);
    // The frame reference comes back as the pointer handed to DecodeFrame, and an empty one casts
    // to null. The final CMTime argument is ignored.
    const auto submitted = std::static_pointer_cast<const Submitted>(frame);
    Delivery d{submitted ? submitted->tag : SIZE_MAX, submitted ? submitted->pts : -1, status,
               info, vt::CVBufferRetain(image), pts};
    if (self->on_delivery) self->on_delivery(d);
    std::lock_guard lock(self->mutex);
    self->deliveries.push_back(std::move(d));
  }

  const H264File& file_;
  int length_size_;
};

class VtDecode : public ::testing::Test {
 protected:
  // Loads the fixture and its plain decode once for the suite, keyed by presentation time. The
  // size check requires as many distinct times as packets.
  static void SetUpTestSuite() {
    av_log_set_level(AV_LOG_QUIET);
    file_ = new H264File();
    ASSERT_TRUE(velk::test::readH264File(velk::test::fixturePath("sample.mp4"), file_));
    plain_ = new std::map<int64_t, Picture>(velk::test::decodePlain(*file_));
    ASSERT_EQ(plain_->size(), file_->packets.size());
  }
  static void TearDownTestSuite() {
    delete plain_;
    delete file_;
  }
  static const H264File& file() { return *file_; }
  static const std::map<int64_t, Picture>& plain() { return *plain_; }

  // Expects a delivered picture to equal the plain decode's picture of the same time, chroma
  // interleaved, and leaves the buffer unlocked.
  static void expectSamePicture(const vt::CVPixelBufferRef& image, const Picture& want) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(vt::CVPixelBufferGetPixelFormatType(image), kNv12);
    ASSERT_EQ(vt::CVPixelBufferGetWidthOfPlane(image, 0), size_t(want.width));
    ASSERT_EQ(vt::CVPixelBufferGetHeightOfPlane(image, 0), size_t(want.height));
    // Chroma dimensions round up; for example, a width of 7 gives 4 chroma columns.
    const size_t cw = (want.width + 1) / 2, ch = (want.height + 1) / 2;
    ASSERT_EQ(vt::CVPixelBufferGetWidthOfPlane(image, 1), cw);
    ASSERT_EQ(vt::CVPixelBufferGetHeightOfPlane(image, 1), ch);
    ASSERT_EQ(vt::CVPixelBufferLockBaseAddress(image, vt::kCVPixelBufferLock_ReadOnly), 0);
    const auto* y = static_cast<const uint8_t*>(vt::CVPixelBufferGetBaseAddressOfPlane(image, 0));
    const auto* uv = static_cast<const uint8_t*>(vt::CVPixelBufferGetBaseAddressOfPlane(image, 1));
    const size_t y_stride = vt::CVPixelBufferGetBytesPerRowOfPlane(image, 0);
    const size_t uv_stride = vt::CVPixelBufferGetBytesPerRowOfPlane(image, 1);
    size_t luma_mismatches = 0, chroma_mismatches = 0;
    // Rows are compared over the picture width only, so stride padding is ignored; each row counts
    // once however many bytes differ.
    for (int row = 0; row < want.height; ++row)
      luma_mismatches += std::memcmp(y + row * y_stride, &want.y[row * want.width], want.width) != 0;
    // NV12 interleaves chroma: byte 2x of a row is Cb, compared with u, and byte 2x + 1 is Cr,
    // compared with v.
    for (size_t row = 0; row < ch; ++row)
      for (size_t x = 0; x < cw; ++x)
        chroma_mismatches += uv[row * uv_stride + 2 * x] != want.u[row * cw + x] ||
                             uv[row * uv_stride + 2 * x + 1] != want.v[row * cw + x];
    EXPECT_EQ(luma_mismatches, 0u);
    EXPECT_EQ(chroma_mismatches, 0u);
    EXPECT_EQ(vt::CVPixelBufferUnlockBaseAddress(image, vt::kCVPixelBufferLock_ReadOnly), 0);
  }

  // Every tag in `tags` delivered exactly once, with a picture equal to the plain decode's.
  static void expectAllPictures(Decoder& decoder, const std::set<size_t>& tags) {
    // A multiset, so a tag delivered twice fails the final comparison instead of collapsing into
    // one entry.
    std::multiset<size_t> seen;
    for (const auto& d : decoder.deliveries) {
      SCOPED_TRACE(d.tag);
      seen.insert(d.tag);
      EXPECT_EQ(d.status, vt::noErr);
      EXPECT_EQ(d.info, 0u);
      EXPECT_EQ(d.pts.value, d.submitted_pts);
      EXPECT_EQ(d.pts.timescale, file().time_base_den);
      expectSamePicture(d.image, plain().at(d.submitted_pts));
    }
    EXPECT_EQ(seen, std::multiset<size_t>(tags.begin(), tags.end()));
  }

  // Half-open: range(1, 4) is {1, 2, 3}.
  static std::set<size_t> range(size_t first, size_t end) {
    std::set<size_t> s;
    for (size_t i = first; i < end; ++i) s.insert(i);
    return s;
  }

 private:
  static H264File* file_;
  static std::map<int64_t, Picture>* plain_;
};

H264File* VtDecode::file_ = nullptr;
std::map<int64_t, Picture>* VtDecode::plain_ = nullptr;

TEST_F(VtDecode, EveryFrameComesBackOnceAsNv12EqualToAPlainDecode) {
  const size_t n = file().packets.size();
  for (const int length_size : {4, 2}) {
    SCOPED_TRACE(length_size);
    // The attributes request NV12 at the file's own size.
    Decoder decoder(file(), length_size, {kNv12, file().width, file().height});
    ASSERT_NE(decoder.session, nullptr);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(decoder.submit(i), vt::noErr);
    // B pictures make the decoder hold frames back until the wait.
    EXPECT_LT(decoder.deliveries.size(), n);
    ASSERT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session), vt::noErr);
    EXPECT_TRUE(decoder.referencesReleased());
    // Strictly rising times show that output follows presentation order, not submission order.
    for (size_t i = 1; i < decoder.deliveries.size(); ++i)
      EXPECT_LT(decoder.deliveries[i - 1].pts.value, decoder.deliveries[i].pts.value);

    // The pictures are the caller's: they outlive the session.
    vt::VTDecompressionSessionInvalidate(decoder.session);
    // Dropping the session before the picture checks proves the retained pictures do not depend on
    // it.
    decoder.session.reset();
    expectAllPictures(decoder, range(0, n));
  }
}

TEST_F(VtDecode, WaitDeliversHeldFramesAndDecodingResumesAtAKeyFrame) {
  const size_t n = file().packets.size();
  size_t key = 0;
  // Takes the first key frame in the second half. Then key / 2 + 3 packets are sent, so the first
  // part stops mid-stream; with key 60, packets 0 to 32 are sent.
  for (size_t i = n / 2; i < n && !key; ++i)
    if (file().packets[i].key) key = i;
  ASSERT_GT(key, 0u);
  Decoder decoder(file());
  for (size_t i = 0; i < key / 2 + 3; ++i) ASSERT_EQ(decoder.submit(i), vt::noErr);
  ASSERT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session), vt::noErr);
  // The wait flushes every held frame, so each sent packet is back by now.
  EXPECT_EQ(decoder.deliveries.size(), key / 2 + 3);
  // As after a seek: the next frame sent is a key frame.
  for (size_t i = key; i < n; ++i) ASSERT_EQ(decoder.submit(i), vt::noErr);
  ASSERT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session), vt::noErr);
  // Pictures of the first part whose references were all sent equal the plain decode too, but
  // frames cut off mid-group may lack theirs: check those of the resumed part.
  std::set<size_t> tags = range(key, n);
  std::vector<Delivery> resumed;
  for (auto& d : decoder.deliveries)
    if (d.tag >= key) resumed.push_back(d);
  // Replaced so that the count check below compares only the resumed deliveries with tags.
  decoder.deliveries = resumed;
  expectAllPictures(decoder, tags);
  // A wait with nothing held is harmless.
  EXPECT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session), vt::noErr);
  EXPECT_EQ(decoder.deliveries.size(), tags.size());
}

TEST_F(VtDecode, BadLengthsAreRefusedWithoutCallbackAndDecodingGoesOn) {
  const auto& key = file().packets[0].data;
  ASSERT_GT(key.size(), 8u);
  auto with_first_length = [&](uint32_t length) {
    auto b = key;
    b[0] = uint8_t(length >> 24);
    b[1] = uint8_t(length >> 16);
    b[2] = uint8_t(length >> 8);
    b[3] = uint8_t(length);
    return b;
  };
  // The first NAL length, read big-endian from the packet's four-byte prefix.
  const uint32_t first_length = (uint32_t(key[0]) << 24) | (key[1] << 16) | (key[2] << 8) | key[3];
  auto truncated_prefix = key;
  // Two trailing zero bytes begin a prefix that is shorter than four bytes.
  truncated_prefix.insert(truncated_prefix.end(), {0, 0});
  const std::vector<uint8_t> cut_short(key.begin(), key.end() - 1);

  // Another configuration: the same record with two-byte lengths.
  vt::CMFormatDescriptionRef other;
  // The same parameter sets with two-byte lengths make a description that differs from the
  // session's, which is refused as a format change.
  const auto other_avcc = velk::test::avccWithLengthSize(file().avcc, 2);
  ASSERT_EQ(vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
                vt::kCFAllocatorDefault, vt::kCMVideoCodecType_H264, file().width, file().height,
                vt::kAvcCAtomType, other_avcc.data(), other_avcc.size(), nullptr, &other),
            vt::noErr);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    vt::CMFormatDescriptionRef format;
    vt::OSStatus status;
  };
  // Each case is refused at submit time with no callback and with its frame reference already
  // released. The first-length case adds the packet's whole size, so the unit reaches past the
  // sample's end.
  const Case cases[] = {
      {"empty sample", {}, nullptr, vt::kVTVideoDecoderBadDataErr},
      {"length prefix cut off", truncated_prefix, nullptr, vt::kVTVideoDecoderBadDataErr},
      {"first length one too long", with_first_length(first_length + uint32_t(key.size())),
       nullptr, vt::kVTVideoDecoderBadDataErr},
      {"length of 4 GiB", with_first_length(0xffffffffu), nullptr, vt::kVTVideoDecoderBadDataErr},
      {"last unit cut short", cut_short, nullptr, vt::kVTVideoDecoderBadDataErr},
      {"other configuration", key, other, vt::kVTFormatDescriptionChangeNotSupportedErr},
  };
  Decoder decoder(file());
  size_t tag = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A time of 0 is fine because nothing is delivered; tags from 1000 upward keep these cases
    // apart from packet indices.
    EXPECT_EQ(decoder.submitBytes(c.bytes, tag++, 0, 1, 0, c.format), c.status);
    EXPECT_TRUE(decoder.deliveries.empty());
    EXPECT_TRUE(decoder.referencesReleased());
  }
  const size_t n = file().packets.size();
  // After all the refusals, the same session still decodes the whole file.
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(decoder.submit(i), vt::noErr);
  ASSERT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session), vt::noErr);
  expectAllPictures(decoder, range(0, n));
}

TEST_F(VtDecode, FramesWithoutAPictureAreCalledBackOnceAsDropped) {
  // The stream's parameter sets as a sample of their own: they start no picture.
  vt::AvcDecoderConfig config;
  // The sets are rebuilt with four-byte big-endian prefixes to match the session's length size.
  ASSERT_TRUE(vt::parseAvcDecoderConfig(file().avcc.data(), file().avcc.size(), &config));
  std::vector<uint8_t> parameter_sets;
  for (const auto* sets : {&config.sps, &config.pps}) {
    for (const auto& nal : *sets) {
      const uint32_t length = uint32_t(nal.size());
      parameter_sets.insert(parameter_sets.end(), {uint8_t(length >> 24), uint8_t(length >> 16),
                                                   uint8_t(length >> 8), uint8_t(length)});
      parameter_sets.insert(parameter_sets.end(), nal.begin(), nal.end());
    }
  }
  Decoder decoder(file());
  // A pts of -1 lies outside the file's times. The sample comes back as dropped, with no image,
  // before submitBytes returns.
  ASSERT_EQ(decoder.submitBytes(parameter_sets, 500, -1), vt::noErr);
  ASSERT_EQ(decoder.deliveries.size(), 1u);  // at once, not at the wait
  EXPECT_EQ(decoder.deliveries[0].tag, 500u);
  EXPECT_EQ(decoder.deliveries[0].status, vt::noErr);
  EXPECT_EQ(decoder.deliveries[0].info, vt::kVTDecodeInfo_FrameDropped);
  EXPECT_EQ(decoder.deliveries[0].image, nullptr);

  // A key frame decoded but not output still serves as the reference of the frames after it.
  const size_t n = file().packets.size();
  // Packet 0 is decoded but not output. It is called back once as dropped, and packets 1 to n - 1
  // still decode against it.
  ASSERT_EQ(decoder.submit(0, vt::kVTDecodeFrame_DoNotOutputFrame), vt::noErr);
  for (size_t i = 1; i < n; ++i) ASSERT_EQ(decoder.submit(i), vt::noErr);
  ASSERT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session), vt::noErr);
  std::vector<Delivery> pictures;
  size_t dropped_key = 0;
  for (auto& d : decoder.deliveries) {
    if (d.tag == 0) {
      ++dropped_key;
      EXPECT_EQ(d.image, nullptr);
      EXPECT_EQ(d.info, vt::kVTDecodeInfo_FrameDropped);
    } else if (d.tag != 500) {
      pictures.push_back(d);
    }
  }
  EXPECT_EQ(dropped_key, 1u);
  decoder.deliveries = pictures;
  expectAllPictures(decoder, range(1, n));
}

// Decoding that starts after a key frame: the decoder never gives back the pictures before the
// next one. Each still comes back once, dropped: at the wait, or while decoding goes on once
// too many are held.
TEST_F(VtDecode, PicturesNeverGivenBackAreCalledBackOnceAsDropped) {
  // A 2.4 s clip at 25 fps is 60 frames. -g 100 with scenecut=0 leaves the first frame as its only
  // key frame, so when decoding starts at packet 1 no key frame ever arrives.
  velk::test::TempDir dir;
  const std::string long_group = dir / "long_group.mp4";
  ASSERT_TRUE(velk::test::runFfmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2.4 -c:v libx264 -preset veryfast "
      "-pix_fmt yuv420p -g 100 -x264-params scenecut=0 -bitexact " + long_group));
  H264File long_file;
  ASSERT_TRUE(velk::test::readH264File(long_group, &long_file));
  struct Case {
    const char* what;
    const H264File* file;
    bool dropped_before_wait;
  };
  const Case cases[] = {{"next key frame in reach", &file(), false},
                        {"no key frame for 60 frames", &long_file, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto& packets = c.file->packets;
    // Finds the first key frame after packet 0. For the long clip none is found, so next_key ends
    // at the packet count and every submitted packet is expected to come back dropped.
    size_t next_key = 1;
    while (next_key < packets.size() && !packets[next_key].key) ++next_key;
    Decoder decoder(*c.file);
    // Packet 0, the key frame, is skipped on purpose.
    for (size_t i = 1; i < packets.size(); ++i) ASSERT_EQ(decoder.submit(i), vt::noErr);
    size_t dropped_early = 0;
    for (const auto& d : decoder.deliveries) dropped_early += d.image == nullptr;
    // Only the long clip makes the session drop held pictures before the wait.
    EXPECT_EQ(dropped_early > 0, c.dropped_before_wait);
    ASSERT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session), vt::noErr);
    EXPECT_TRUE(decoder.referencesReleased());

    std::vector<Delivery> pictures;
    std::set<size_t> dropped;
    for (auto& d : decoder.deliveries) {
      if (d.image) {
        pictures.push_back(d);
        continue;
      }
      EXPECT_EQ(d.info, vt::kVTDecodeInfo_FrameDropped);
      // insert(...).second is false for a repeat, so each dropped tag must appear exactly once.
      EXPECT_TRUE(dropped.insert(d.tag).second);
    }
    EXPECT_EQ(dropped, range(1, next_key));
    if (c.file == &file()) {
      decoder.deliveries = pictures;
      expectAllPictures(decoder, range(next_key, packets.size()));
    } else {
      EXPECT_TRUE(pictures.empty());
    }
  }
}

TEST_F(VtDecode, InvalidateStopsCallbacksAndReleasesHeldFrames) {
  const size_t n = file().packets.size();
  {
    SCOPED_TRACE("from the caller");
    Decoder decoder(file());
    for (size_t i = 0; i < 10; ++i) ASSERT_EQ(decoder.submit(i), vt::noErr);
    const size_t delivered = decoder.deliveries.size();
    // With B pictures in the stream, some of the ten frames are still held when the session is
    // invalidated.
    ASSERT_LT(delivered, 10u);
    vt::VTDecompressionSessionInvalidate(decoder.session);
    // Invalidate releases the held frames' references without calling back for them; the count
    // check below confirms no callback came.
    EXPECT_TRUE(decoder.referencesReleased());
    EXPECT_EQ(decoder.submit(10), vt::kVTInvalidSessionErr);
    EXPECT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session),
              vt::kVTInvalidSessionErr);
    EXPECT_EQ(decoder.deliveries.size(), delivered);
  }
  {
    SCOPED_TRACE("from inside its own callback");
    Decoder decoder(file());
    // At hook time the count excludes the current delivery, so invalidation happens inside the
    // third callback, and exactly 3 deliveries are expected.
    decoder.on_delivery = [&](Delivery&) {
      if (decoder.deliveryCount() == 2) {
        vt::VTDecompressionSessionInvalidate(decoder.session);
        // Other calls on the session from its callback are refused, not deadlocked.
        EXPECT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session),
                  vt::kVTParameterErr);
      }
    };
    vt::OSStatus status = vt::noErr;
    // Stops at the first refused submit, which must be the invalid-session error.
    for (size_t i = 0; i < n && status == vt::noErr; ++i) status = decoder.submit(i);
    EXPECT_EQ(status, vt::kVTInvalidSessionErr);
    EXPECT_EQ(decoder.deliveries.size(), 3u);
    EXPECT_TRUE(decoder.referencesReleased());
  }
  {
    SCOPED_TRACE("from another thread while decoding");
    Decoder decoder(file());
    std::atomic<bool> invalidated{false};
    std::atomic<int> late_callbacks{0};
    // invalidated is set only after Invalidate returns, so any callback counted here ran after
    // that return.
    decoder.on_delivery = [&](Delivery&) {
      if (invalidated.load()) ++late_callbacks;
    };
    std::atomic<bool> refused{false};
    std::thread feeder([&] {
      // Up to 20 passes over the file keep frames flowing until a submit is refused.
      for (int pass = 0; pass < 20 && !refused; ++pass) {
        for (size_t i = 0; i < n; ++i) {
          if (decoder.submit(i) == vt::kVTInvalidSessionErr) {
            refused = true;
            break;
          }
        }
      }
    });
    // Waits for five deliveries, bounded at 20 s so that a stuck session fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (decoder.deliveryCount() < 5 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_GE(decoder.deliveryCount(), 5u);
    vt::VTDecompressionSessionInvalidate(decoder.session);
    invalidated = true;
    feeder.join();
    EXPECT_TRUE(refused.load());
    EXPECT_EQ(late_callbacks.load(), 0);
    EXPECT_TRUE(decoder.referencesReleased());
  }
}

// Pictures in other layouts or at another size still come out as NV12 of the requested size.
TEST(VtConvert, OtherFormatsAndSizesBecomeNv12OfTheRequestedSize) {
  av_log_set_level(AV_LOG_QUIET);
  velk::test::TempDir dir;
  struct Case {
    const char* what;
    const char* source;
    const char* pix_fmt;
    int width, height;  // requested; 0 keeps the decoded size
    double max_mean_difference;  // of luma against the plain decode at the nearest pixel
  };
  // The 4:2:2 case must match luma exactly. The 100x58 case is scaled to 96x58 and may differ by
  // up to 2 on average.
  const Case cases[] = {
      {"4:2:2 at its own size", "testsrc2=size=64x48", "yuv422p", 0, 0, 0.0},
      {"4:2:0 scaled to a width rounded down to 8", "gradients=size=100x58", "yuv420p", 96, 58,
       2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / (std::string(c.pix_fmt) + ".mp4");
    ASSERT_TRUE(velk::test::runFfmpeg(std::string("-f lavfi -i ") + c.source +
                                      ":rate=25:duration=0.4 -c:v libx264 -preset veryfast "
                                      "-pix_fmt " + c.pix_fmt + " -bitexact " + path));
    H264File file;
    ASSERT_TRUE(velk::test::readH264File(path, &file));
    const auto plain = velk::test::decodePlain(file);
    Decoder decoder(file, 4, {kNv12, c.width, c.height});
    for (size_t i = 0; i < file.packets.size(); ++i) ASSERT_EQ(decoder.submit(i), vt::noErr);
    ASSERT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(decoder.session), vt::noErr);
    ASSERT_EQ(decoder.deliveries.size(), file.packets.size());
    // A requested size of 0 falls back to the file's size.
    const int w = c.width ? c.width : file.width, h = c.height ? c.height : file.height;
    for (const auto& d : decoder.deliveries) {
      const auto& image = d.image;
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(vt::CVPixelBufferGetPixelFormatType(image), kNv12);
      ASSERT_EQ(vt::CVPixelBufferGetWidth(image), size_t(w));
      ASSERT_EQ(vt::CVPixelBufferGetHeight(image), size_t(h));
      // Chroma is exactly w / 2 by h / 2 here because both sizes tested are even.
      EXPECT_EQ(vt::CVPixelBufferGetWidthOfPlane(image, 1), size_t(w / 2));
      EXPECT_EQ(vt::CVPixelBufferGetHeightOfPlane(image, 1), size_t(h / 2));
      const Picture& want = plain.at(d.submitted_pts);
      vt::CVPixelBufferLockBaseAddress(image, 0);
      const auto* y = static_cast<const uint8_t*>(vt::CVPixelBufferGetBaseAddressOfPlane(image, 0));
      const size_t stride = vt::CVPixelBufferGetBytesPerRowOfPlane(image, 0);
      double difference = 0;
      for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
          // Nearest-pixel mapping: when scaling 100 down to 96, x = 95 maps to 95 * 100 / 96 = 98.
          const int sx = x * want.width / w, sy = row * want.height / h;
          difference += std::abs(int(y[row * stride + x]) - int(want.y[sy * want.width + sx]));
        }
      }
      vt::CVPixelBufferUnlockBaseAddress(image, 0);
      EXPECT_LE(difference / (w * h), c.max_mean_difference);
    }
  }
}

}  // namespace
