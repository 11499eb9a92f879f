#pragma once
// The two halves of the offer/answer exchange, matched codec by codec.
#include "SipEngine/sal/media_description.h"

// Clones of the local payloads that the remote list names, in the remote's order and with the
// remote's numbers. renumber also keeps a clone with our number when the two differ; one_codec
// keeps the first match and every telephone-event.
bctbx_list_t* match_payloads(const bctbx_list_t* local, const bctbx_list_t* remote, bool renumber, bool one_codec);

// Our answer to a peer's offer in result (a new, empty description), one stream per offered
// stream; unmatched streams are declined with port 0. Always 0.
int make_answer(const MediaDescription* local, const MediaDescription* offer, MediaDescription* result, bool one_codec);

// What the peer's answer leaves of our offer, in result (a new, empty description); streams it
// does not answer are left out. Always 0.
int process_answer(const MediaDescription* offer, const MediaDescription* answer, MediaDescription* result);
