/*
 * Queues a left mouse press and then its release at one point on SDL's event queue, so the host's
 * next frame sees one click.
 */
#include "platform/ui/testing/sdl_input.h"

#include <SDL.h>

namespace velk::platform::ui::testing {

void pushSdlClick(Point p) {
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    // The point is truncated to whole pixels, so 10.7 becomes 10.
    e.button.x = static_cast<int>(p.x);
    e.button.y = static_cast<int>(p.y);
    SDL_PushEvent(&e);
  }
}

}  // namespace velk::platform::ui::testing
