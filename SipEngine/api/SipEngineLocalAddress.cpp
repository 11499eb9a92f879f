#include "SipEngine/api/SipEngineLocalAddress.h"

#include <arpa/inet.h>

#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/media/MediaEngine.h"

int SipEngineUseLocalAddress(SipEngine* engine, const char* address) {
  auto* impl = dynamic_cast<SipEngineImpl*>(engine);
  in_addr parsed{};
  if (!impl || !impl->IsInitialized() || !address || inet_pton(AF_INET, address, &parsed) != 1) return -1;
  // The IPv6 probe stays on loopback: no route out of the machine is looked up.
  route_probe_set_addresses(address, "::1");
  impl->media_engine()->SetLocalAddress(address);
  core_set_bind_address(impl->core(), address);
  // Bringing the network up restarts the transports, on the address now.
  return impl->SetNetworkReachable(1);
}
