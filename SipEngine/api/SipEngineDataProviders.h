#pragma once
// The facade's three DataProviders (audio over the media engine, data over the host's external
// data transport, video over the media engine's placeholders). The core's provider table is
// process-wide and cannot forget a table, so the three are registered once per process and each
// Init points them at that engine's owner record and data transport.
class MediaEngine;
class SipEngineImpl;
class ExternalDataTransport;
struct ProviderChannel;

// What the audio and video tables work with.
struct ProviderOwner {
  MediaEngine* media_engine = nullptr;  // none between Terminate and the next Init
  SipEngineImpl* engine = nullptr;
};

// Points the tables at `owner` and `data_transport` and registers them (audio, data, video) the
// first time. The current engine is set between the audio and the data table.
void sip_engine_register_data_providers(ProviderOwner* owner, ExternalDataTransport* data_transport,
                                        SipEngineImpl* engine);

// Sends one packet on a call's data channel: 0; -2 no data channel; -3 no ICE path.
int data_provider_send(ProviderChannel* data_channel, const unsigned char* packet, int length);
