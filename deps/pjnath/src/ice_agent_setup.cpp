// Making a transport's libnice agent from the configuration, and its signals: gathering done
// and component states become on_ice_complete, received datagrams on_rx_data. Runs on the I/O
// queue's thread; outcomes are posted so that no callback runs inside a libnice call.
#include <nice/interfaces.h>

#include <string>

#include "ice_strans.h"

namespace {
// Builds a libnice agent with one stream for a transport and turns the agent's signals into the
// transport's callbacks. strans_setup_agent sets addresses, servers and handlers before it starts
// gathering, since the results arrive through those handlers. Gathering and negotiation outcomes
// go through post_outcome, which holds a reference to the record until the posted work has run and
// drops outcomes that are stale or come after destruction. Datagrams skip that path and reach
// on_rx_data directly.
void post_outcome(pj_ice_strans* st, pj_ice_strans_op op, pj_status_t status) {
  strans_ref(st);
  const unsigned generation = st->generation;
  ioqueue_post(st->ioqueue, [st, op, status, generation] {
    // Gathering belongs to the transport, not to a negotiation, so its outcome ignores the
    // generation. A negotiation failure posted at generation 1 is dropped if a stop has made it 2
    // by the time this runs.
    const bool current = op == PJ_ICE_STRANS_OP_INIT || generation == st->generation;
    if (current && !st->destroyed && st->cb.on_ice_complete) st->cb.on_ice_complete(st, op, status);
    strans_unref(st);
  });
}

void on_gathering_done(NiceAgent* agent, guint stream_id, gpointer data) {
  auto* st = static_cast<pj_ice_strans*>(data);
  if (stream_id != st->stream_id) return;
  pj_status_t status = PJ_SUCCESS;
  // A single empty component fails the whole gathering: two candidates for component 1 and none
  // for component 2 still give PJNATH_EICENOCAND.
  for (unsigned comp = 1; comp <= st->comp_cnt; ++comp) {
    GSList* cands = nice_agent_get_local_candidates(agent, stream_id, comp);
    if (!cands) status = PJNATH_EICENOCAND;
    g_slist_free_full(cands, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
  }
  post_outcome(st, PJ_ICE_STRANS_OP_INIT, status);
}

void on_component_state(NiceAgent*, guint stream_id, guint comp, guint state, gpointer data) {
  auto* st = static_cast<pj_ice_strans*>(data);
  // The running flag is cleared before an outcome is posted, so later state changes end here and a
  // start yields at most one outcome. The component range also guards the index into states.
  if (stream_id != st->stream_id || comp < 1 || comp > st->comp_cnt || !st->running) return;
  st->states[comp] = static_cast<NiceComponentState>(state);
  if (state == NICE_COMPONENT_STATE_FAILED) {
    st->running = false;
    post_outcome(st, PJ_ICE_STRANS_OP_NEGOTIATION, PJNATH_EICEFAILED);
    return;
  }
  for (unsigned c = 1; c <= st->comp_cnt; ++c)
    if (st->states[c] != NICE_COMPONENT_STATE_READY) return;
  st->running = false;
  st->complete = true;
  post_outcome(st, PJ_ICE_STRANS_OP_NEGOTIATION, PJ_SUCCESS);
}

void on_received(NiceAgent*, guint stream_id, guint comp, guint length, gchar* buffer, gpointer data) {
  auto* st = static_cast<pj_ice_strans*>(data);
  if (stream_id != st->stream_id || st->destroyed || !st->cb.on_rx_data) return;
  st->cb.on_rx_data(st, comp, buffer, length, nullptr, 0);
}

std::string text_of(const pj_str_t& text) {
  return text.ptr && text.slen > 0 ? std::string(text.ptr, static_cast<size_t>(text.slen)) : "";
}

// The host candidates' addresses: the bound one, else the first n of the machine's.
void add_local_addresses(NiceAgent* agent, const pj_ice_strans_cfg* cfg) {
  if (pj_sockaddr_has_addr(&cfg->stun.cfg.bound_addr)) {
    NiceAddress address;
    nice_address_init(&address);
    nice_address_set_from_sockaddr(&address, &cfg->stun.cfg.bound_addr.addr);
    nice_agent_add_local_address(agent, &address);
    return;
  }
  // With no address added, libnice picks the interfaces itself; for a limit of 0
  // strans_setup_agent has already forced relaying.
  if (cfg->stun.max_host_cands <= 0) return;
  GList* ips = nice_interfaces_get_local_ips(FALSE);
  int added = 0;
  // Only accepted addresses count towards the limit: with a limit of 2 and the first address
  // refused, the second and third are used.
  for (GList* ip = ips; ip && added < cfg->stun.max_host_cands; ip = ip->next) {
    NiceAddress address;
    if (nice_address_set_from_string(&address, static_cast<const char*>(ip->data)) &&
        nice_agent_add_local_address(agent, &address))
      ++added;
  }
  g_list_free_full(ips, g_free);
}

void set_servers(pj_ice_strans* st, const pj_ice_strans_cfg* cfg) {
  const std::string stun = text_of(cfg->stun.server);
  if (!stun.empty())
    g_object_set(st->agent, "stun-server", stun.c_str(), "stun-server-port",
                 static_cast<guint>(cfg->stun.port), nullptr);
  const std::string turn = text_of(cfg->turn.server);
  if (turn.empty()) return;
  const auto& cred = cfg->turn.auth_cred.data.static_cred;
  const std::string user = text_of(cred.username), password = text_of(cred.data);
  const NiceRelayType type =
      cfg->turn.conn_type == PJ_TURN_TP_TCP ? NICE_RELAY_TYPE_TURN_TCP : NICE_RELAY_TYPE_TURN_UDP;
  // Relay settings are held per component of a stream, so the stream must exist before this runs.
  for (unsigned comp = 1; comp <= st->comp_cnt; ++comp)
    nice_agent_set_relay_info(st->agent, st->stream_id, comp, turn.c_str(), cfg->turn.port,
                              user.c_str(), password.c_str(), type);
}
}  // namespace

pj_status_t strans_setup_agent(pj_ice_strans* st, const pj_ice_strans_cfg* cfg) {
  GMainContext* context = ioqueue_context(st->ioqueue);
  const auto options = cfg->opt.aggressive ? NICE_AGENT_OPTION_NONE : NICE_AGENT_OPTION_REGULAR_NOMINATION;
  st->agent = nice_agent_new_full(context, NICE_COMPATIBILITY_RFC5245, options);
  if (!st->agent) return PJ_ENOMEM;
  g_object_set(st->agent, "upnp", FALSE, "ice-tcp", FALSE, nullptr);
  if (cfg->stun.max_host_cands == 0) g_object_set(st->agent, "force-relay", TRUE, nullptr);
  add_local_addresses(st->agent, cfg);
  st->stream_id = nice_agent_add_stream(st->agent, st->comp_cnt);
  // Real stream ids start at 1; 0 is libnice's failure value.
  if (st->stream_id == 0) return PJ_EUNKNOWN;
  set_servers(st, cfg);
  g_signal_connect(st->agent, "candidate-gathering-done", G_CALLBACK(on_gathering_done), st);
  g_signal_connect(st->agent, "component-state-changed", G_CALLBACK(on_component_state), st);
  // Receiving is attached on the queue's own context, so on_received runs on the polling thread.
  for (unsigned comp = 1; comp <= st->comp_cnt; ++comp)
    nice_agent_attach_recv(st->agent, st->stream_id, comp, context, on_received, st);
  // libnice made credentials when the stream was added; keeping them now lets them be asked for
  // before a session exists.
  strans_read_local_credentials(st);
  return nice_agent_gather_candidates(st->agent, st->stream_id) ? PJ_SUCCESS : PJ_EUNKNOWN;
}
