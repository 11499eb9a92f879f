#pragma once
// The key tone: the bundle's "anjian.wav" through the one player of the process, made on first
// use, at volume 0.03. The dial pad plays its tones one at a time on a background queue of their
// own; the in-call keypad plays them at once.
#include "platform/foundation/serial_queue.h"

namespace keyTone {

// Safe from any thread.
void play();
// The dial pad's key-tone queue.
platform::SerialQueue& queue();

}  // namespace keyTone
