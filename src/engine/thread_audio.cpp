// The audio thread object: set-up of the output, the decode loop and the control calls.
#include "engine/thread_audio.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/audio_decode.h"
#include "engine/audio_output.h"
#include "engine/audio_pcm_ring.h"
#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"

namespace velk {

namespace audio = platform::audio;

namespace {

// Re-arms the clock anchor: the output anchors again on its next chunk.
void rearmAnchor(TAVDecoderShared* sh) {
  std::lock_guard lk(sh->Sync_Value_Lock);
  sh->AudioStartPlay = 0;
}

}  // namespace

ThreadAudio::~ThreadAudio() {
  // Without a stop, the output must still go quiet before the object it calls back is gone.
  if (playQueue) playQueue->dispose();
}

void ThreadAudio::Thread_Audio_Init(AvDecoderLib* lib) {
  avlib = lib;
  ishared = lib ? lib->get_shareinfo() : nullptr;
  status = kStopped;
  playQueue = nullptr;
  if (!ishared) return;

  const TVideoProperties& props = ishared->iVideoProperties;
  const int channels = props.iDecodeChannels == 1 ? 1 : 2;
  audioFormat = audio::AudioFormat::pcm16(int(props.iSampleRate), channels);
  ishared->bitsPerChannel = 16;
  ishared->real_channel = channels;
  ishared->pcm_num_unit = int(kPcmChunkBytes);

  auto queue = audio::OutputQueue::newOutput(audioFormat, &ThreadAudio::AudioPlayCallback, this);
  if (!queue) {
    logf("audio: no output for %u Hz, %d channels; playing without sound", props.iSampleRate,
         channels);
    return;
  }
  for (auto*& buffer : playQueueBuffers) {
    // Each buffer goes out at once; with the PCM queue still empty it carries silence.
    if (queue->allocateBuffer(kPcmOutputBufferBytes, &buffer) == 0) {
      AudioPlayCallback(this, queue.get(), buffer);
    }
  }
  set_up_ = true;
  playQueue = std::move(queue);
  status = kPaused;
  if (!startThread()) status = kStopped;
}

void ThreadAudio::Thread_Audio_Start() {
  ControlGate::Hold hold(gate_, mutex);
  if (!playQueue || !ishared) return;
  status = kPaused;
  rearmAnchor(ishared);
  ishared->AudioPktDecodedNum = 0;
  speed_changer_.discard();
  playQueue->start();
  status = kRunning;
}

void ThreadAudio::Thread_Audio_Pause() {
  ControlGate::Hold hold(gate_, mutex);
  if (!playQueue || !ishared) return;
  const bool played = playedSinceStart();
  status = kPaused;
  rearmAnchor(ishared);
  if (played) sleepUs(kQuietWait_us);
  playQueue->pause();
}

bool ThreadAudio::playedSinceStart() const {
  return status == kRunning && ishared->AudioPktDecodedNum.load() > 0;
}

void ThreadAudio::Thread_Audio_Flush() {
  if (status == kStopped) return;
  ControlGate::Hold hold(gate_, mutex);
  if (!playQueue || !ishared || status == kStopped) return;
  const bool played = playedSinceStart();
  status = kPaused;
  rearmAnchor(ishared);
  if (played) sleepUs(kQuietWait_us);
  playQueue->pause();
  playQueue->flush();
  // A callback that played a chunk during the wait above may have anchored the clock again on
  // sound that the flush has just discarded.
  rearmAnchor(ishared);
}

void ThreadAudio::Thread_Audio_ChangeRate(float speed) {
  if (ishared) ishared->fspeed = speed;
}

void ThreadAudio::Thread_Audio_Stop() {
  std::shared_ptr<audio::OutputQueue> queue;
  {
    ControlGate::Hold hold(gate_, mutex);
    status = kStopped;
    queue = std::move(playQueue);
    playQueue = nullptr;
  }
  // From here on no decode pass runs again; the callback stops with the output.
  if (queue) {
    queue->flush();
    queue->stop();
    queue->dispose();
  }
  for (auto*& buffer : playQueueBuffers) buffer = nullptr;
  if (ishared) ishared->releaseAudioState();
  releaseThread();
}

void ThreadAudio::AudioPlayCallback(void* userData, audio::OutputQueue* queue,
                                    audio::AudioBuffer* buffer) {
  auto* self = static_cast<ThreadAudio*>(userData);
  if (!self || !self->ishared || !queue || !buffer) return;
  const audio::OutputPosition pos = queue->position();
  const uint64_t queued = queue->queuedBytes();
  const uint64_t starts_at = pos.played_bytes + queued;
  // The bytes handed now are heard only after what is queued ahead of them and the output's own
  // latency: the clock is anchored on that audible moment, not on the hand-over.
  const double bytes_per_ms = self->audioFormat.sampleRate * self->audioFormat.bytesPerFrame / 1000.0;
  const int64_t ahead_ms =
      bytes_per_ms > 0 ? int64_t(double(queued + pos.latency_bytes) / bytes_per_ms) : 0;
  buffer->audioDataByteSize =
      Audio_Fill_Output(self->ishared, static_cast<uint8_t*>(buffer->audioData),
                        buffer->audioDataBytesCapacity, monotonic_ms() + ahead_ms);
  // A chunk's bytes never fill a whole buffer; silence does.
  const bool silence = buffer->audioDataByteSize >= buffer->audioDataBytesCapacity;
  if (!silence) self->ishared->iAudioRefOutputByte = starts_at;
  // Before the first chunk of a run (after the set-up), silence goes out in short pieces: the
  // first sound, which the pictures wait for, is then not queued behind full buffers of it.
  if (silence && self->set_up_.load() && self->ishared->AudioPktDecodedNum.load() == 0) {
    const uint32_t frame = self->audioFormat.bytesPerFrame;
    const auto short_bytes = uint32_t(bytes_per_ms * kStartSilence_ms);
    if (frame > 0 && short_bytes >= frame) {
      buffer->audioDataByteSize = std::min(buffer->audioDataBytesCapacity, short_bytes / frame * frame);
    }
  }
  queue->enqueueBuffer(buffer);
}

void ThreadAudio::runLoop() { Thread_Audio_Loop(); }

void ThreadAudio::Thread_Audio_Loop() {
  {
    std::lock_guard lk(mutex);
    if (!speed_changer_.open(int(ishared->iVideoProperties.iSampleRate), ishared->real_channel)) {
      logf("audio: no speed changer; audio plays at normal speed only");
    }
  }
  for (;;) {
    while (status == kPaused) sleepUs(kPausedSleep_us);
    bool leave = false;
    int64_t sleep_us = 0;
    {
      std::lock_guard lk(mutex);
      if (status == kRunning) {
        if (AudioDecode_ff() == 0) sleep_us = idleSleep_us();
      } else if (status == kStopped) {
        leave = true;
      }
    }
    if (leave) break;
    // Sleeps happen outside the mutex, and a waiting control call gets the mutex first.
    sleepUs(sleep_us);
    gate_.yieldToWaiters();
  }
  std::lock_guard lk(mutex);
  speed_changer_.close();
}

int ThreadAudio::AudioDecode_ff() { return Audio_Decode_Pass(ishared, &speed_changer_); }

int64_t ThreadAudio::idleSleep_us() const {
  const TAVDecoderShared* sh = ishared;
  if (sh->iAudioInputDone.load()) return kDoneSleep_us;
  const unsigned wait_bytes = Audio_Ring_Bytes_Until_Room(sh->iPcmDecodePos, sh->iPcmRenderPos);
  if (wait_bytes == 0) return sh->iEof.load() ? kEndPacketWait_us : kPacketWait_us;
  const double bytes_per_us = double(audioFormat.sampleRate) * audioFormat.bytesPerFrame / 1e6;
  if (bytes_per_us <= 0) return kMaxRoomWait_us;
  return std::clamp<int64_t>(int64_t(wait_bytes / bytes_per_us), kPacketWait_us, kMaxRoomWait_us);
}

}  // namespace velk
