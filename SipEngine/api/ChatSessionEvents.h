#pragma once
// The core's chat events (texts, delivery reports, message states, friend events) as the facade
// turns them into ChatSessionObserver calls.
struct CoreCallbacks;

void sip_engine_fill_chat_callbacks(CoreCallbacks* table);
