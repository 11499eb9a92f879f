#pragma once
// What the core's creation, iterate and destruction ask of the files of each domain (accounts,
// calls, codecs, presence, setup registry, ICE); each domain's files define their own.
#include <cstdint>

#include "SipEngine/sal/sal.h"

struct CallCore;

// Accounts
void core_iterate_accounts(CallCore* core);                    // registration, setup, publish
void core_purge_deleted_accounts(CallCore* core, int64_t now_ms);  // removed more than 10 s ago
void core_accounts_network_up(CallCore* core);    // mark registering accounts for registration
void core_accounts_network_down(CallCore* core);  // fail them with -1
void core_accounts_invalidate(CallCore* core);    // un-register and mark for registration
// The stack's registrations go with a reset or a lost network: mark every account for a new
// registration, which also removes the binding of its old contact when the contact changed.
void core_accounts_register_afresh(CallCore* core);
void core_unregister_accounts(CallCore* core);
void core_free_accounts(CallCore* core);  // accounts, deleted accounts and credentials
void core_clear_auth_infos(CallCore* core);
// 0 with the local address towards the probe address (64 bytes), -1 leaving the loopback text.
int route_probe_local_ip(int family, char* out);

// Calls
void core_iterate_calls(CallCore* core, int64_t now_ms);  // delayed INVITEs, ICE results, timeouts
void core_terminate_first_call(CallCore* core);           // ends the first call of the list
// The local address changed: each call moves to it, an established one with a re-INVITE.
void core_calls_follow_local_address(CallCore* core);

// Codecs and offer/answer
void core_build_codec_lists(CallCore* core);  // the three lists, the audio codec bandwidth
void core_free_codec_lists(CallCore* core);

// Presence, chat and buddy lookups
void core_apply_pending_friends(CallCore* core);
void core_iterate_buddy_lookups(CallCore* core);
void core_close_friends(CallCore* core);
void core_free_friends(CallCore* core);
void core_free_chat_rooms(CallCore* core);
void sip_setup_registry_init();
void sip_setup_registry_uninit();

// The core's handlers of the signalling layer's entries.
const SalCallbacks* core_sal_callbacks();

// ICE library of the process.
void ice_library_init();
void ice_library_shutdown();
