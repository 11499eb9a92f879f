#pragma once
// Test-only G.729 glue over bcg729, registered into the engine's G.729 slot.
namespace voice_test {

void RegisterTestG729();

}  // namespace voice_test
