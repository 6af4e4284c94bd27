// How a playback ended, as the engine records it in its shared record.
#pragma once

namespace velk {

enum class EngineEnd : int {
  None = 0,      // still playing (or never started)
  Finished = 1,  // the input ended cleanly and everything in it was played
  Stopped = 2,   // stopped from outside (the user, a timer, the app's end)
  Stalled = 3,   // a network source sent nothing for the stall limit while the playback waited
  Failed = 4,    // the medium could not be opened, a read failed with an error, or a network
                 // source went on sending for the stall limit nothing that could be played
};

// "finished", "stopped", "stalled", "failed" ("none" for None).
inline const char* engineEndName(EngineEnd end) {
  switch (end) {
    case EngineEnd::Finished: return "finished";
    case EngineEnd::Stopped: return "stopped";
    case EngineEnd::Stalled: return "stalled";
    case EngineEnd::Failed: return "failed";
    case EngineEnd::None: break;
  }
  return "none";
}

}  // namespace velk
