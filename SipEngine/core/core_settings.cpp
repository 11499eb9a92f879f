// The core's plain setters and getters: each reads or writes one field.
#include "SipEngine/core/call_core.h"

namespace {

// The field owns its copy, and null leaves it empty. The old text is freed before the new one is
// copied, so value must not point into the field itself, for instance a pointer obtained from the
// matching getter.
void replace_text(char** field, const char* value) {
  osip_free(*field);
  *field = value ? osip_strdup(value) : nullptr;
}

uint8_t flag(bool value) { return value ? 1 : 0; }

}  // namespace

// Takes effect where the field is next read; nothing running is told of the change. The same holds
// for the other setters that write a core field.
void core_set_ice_enabled(CallCore* core, bool enabled) { core->ice_enabled = flag(enabled); }
bool core_get_ice_enabled(const CallCore* core) { return core->ice_enabled != 0; }
void core_set_turn_enabled(CallCore* core, bool enabled) { core->turn_enabled = flag(enabled); }
void core_set_stun_server(CallCore* core, const char* server) { replace_text(&core->stun_server, server); }
// Hands out the core's own text, not a copy: it is valid until the next core_set_stun_server and
// null when no server is set. The TURN server and username getters work alike.
const char* core_get_stun_server(const CallCore* core) { return core->stun_server; }
void core_set_turn_server(CallCore* core, const char* server) { replace_text(&core->turn_server, server); }
const char* core_get_turn_server(const CallCore* core) { return core->turn_server; }
void core_set_turn_username(CallCore* core, const char* username) {
  replace_text(&core->turn_username, username);
}
const char* core_get_turn_username(const CallCore* core) { return core->turn_username; }
void core_set_turn_password(CallCore* core, const char* password) {
  replace_text(&core->turn_password, password);
}
void core_set_turn_over_tcp(CallCore* core, bool enabled) { core->turn_over_tcp = flag(enabled); }
bool core_get_turn_over_tcp(const CallCore* core) { return core->turn_over_tcp != 0; }
// Stored as given, with no range check.
void core_set_incoming_call_timeout(CallCore* core, int seconds) { core->incoming_call_timeout = seconds; }
// Independent of use_rfc2833: turning one on does not turn the other off, so both can be set at
// once.
void core_set_use_sip_info(CallCore* core, bool enabled) { core->use_sip_info = flag(enabled); }
bool core_get_use_sip_info(const CallCore* core) { return core->use_sip_info != 0; }
void core_set_use_rfc2833(CallCore* core, bool enabled) { core->use_rfc2833 = flag(enabled); }
bool core_get_use_rfc2833(const CallCore* core) { return core->use_rfc2833 != 0; }
void core_set_auto_answer(CallCore* core, bool enabled) { core->auto_answer = flag(enabled); }
bool core_get_auto_answer(const CallCore* core) { return core->auto_answer != 0; }
// Replaces the whole mask; flags missing from the argument are cleared, not kept.
void core_set_default_media_flags(CallCore* core, unsigned flags) { core->default_media_flags = flags; }
void core_set_srtp_for_new_calls(CallCore* core, bool enabled) { core->srtp_for_new_calls = flag(enabled); }
unsigned core_get_presence_status(const CallCore* core) { return core->presence_status; }
void* core_get_user_data(const CallCore* core) { return core->user_data; }
unsigned core_get_firewall_policy(const CallCore* core) { return core->firewall_policy; }
SipCall* core_get_current_call(const CallCore* core) { return core->current_call; }
// Looks at current_call alone, so a call that exists without being the current one does not count.
bool core_in_call(const CallCore* core) { return core->current_call != nullptr; }
// The live list, not a copy. core_set_audio_codecs relinks it and core_free_codec_lists frees its
// nodes, so fetch it again after either instead of keeping the pointer.
const bctbx_list_t* core_get_audio_codecs(const CallCore* core) { return core->audio_codecs; }
const bctbx_list_t* core_get_video_codecs(const CallCore* core) { return core->video_codecs; }
unsigned core_get_audio_rtp_base_port(const CallCore* core) { return core->audio_rtp_base_port; }

// From here on the setters keep nothing in the core: the value goes straight to the signalling
// context. They therefore belong after core->sal has been created, unlike core_set_sip_transports,
// which can run earlier and stores its ports.
void core_set_tls_key_password(CallCore* core, const char* password) {
  sal_context_set_client_key_password(core->sal, password);
}
void core_set_tls_key_data(CallCore* core, const char* data) { sal_context_set_client_key_data(core->sal, data); }
void core_set_tls_cert_data(CallCore* core, const char* data) {
  sal_context_set_client_cert_data(core->sal, data);
}
void core_set_tls_use_credential_data(CallCore* core, bool enabled) {
  sal_context_use_credential_data(core->sal, enabled);
}
void core_set_tls_key_path(CallCore* core, const char* path) { sal_context_set_client_key_path(core->sal, path); }
void core_set_tls_cert_path(CallCore* core, const char* path) {
  sal_context_set_client_cert_path(core->sal, path);
}
void core_set_tls_root_ca_path(CallCore* core, const char* path) { sal_context_set_root_ca(core->sal, path); }
