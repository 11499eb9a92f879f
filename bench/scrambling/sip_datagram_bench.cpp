// Cost of framing and reading one SIP datagram in each mode: one RC4 key schedule plus one pass.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "SipEngine/scrambling/sip_datagram_codec.h"

namespace {

void use_mode(scrambling::ScrambleMode mode) {
  set_account_encryption_credentials("13800138000", "password");
  set_encryption_key("a key text", 10);
  set_account_encryption(mode == scrambling::ScrambleMode::account);
  set_sip_key_encryption(mode == scrambling::ScrambleMode::key);
}

void encode_decode(benchmark::State& state) {
  use_mode(static_cast<scrambling::ScrambleMode>(state.range(0)));
  const std::string text(static_cast<size_t>(state.range(1)), 'x');
  std::vector<uint8_t> datagram(scrambling::kSendBufferSize);
  for (auto _ : state) {
    scrambling::ScrambleContext context;
    scrambling::scramble_context_load(context);
    const int length =
        scrambling::sip_datagram_encode(context, text.data(), text.size(), datagram.data(), datagram.size());
    benchmark::DoNotOptimize(scrambling::sip_datagram_decode(context, datagram.data(), static_cast<size_t>(length)));
  }
  state.SetBytesProcessed(state.iterations() * state.range(1) * 2);
}

}  // namespace

BENCHMARK(encode_decode)->ArgsProduct({{0, 1, 2}, {500, 1400}});
BENCHMARK_MAIN();
