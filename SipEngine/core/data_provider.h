#pragma once
// DataProviders: the core's only way to media. One table per media kind, registered by the facade
// before core_new (audio, data, video) and kept for the process.

struct ProviderChannel;  // a call's channel of one kind, SipEngine/core (calls)

enum MediaKind { MediaAudio = 1, MediaVideo = 2, MediaData = 4 };

struct DataProvider {
  int (*codec_count)(DataProvider* table);
  int (*codec_info)(DataProvider* table, int index, const char** name, int* payload_type,
                    int* clock_rate, int* channels, int* bitrate);
  int (*create)(ProviderChannel* channel);
  int (*destroy)(ProviderChannel* channel);
  int (*hold)(ProviderChannel* channel, bool on);
  int (*connect_info)(ProviderChannel* channel, int local_port, const char* remote_address,
                      int remote_port, int payload_type, bool srtp, int crypto_suite,
                      const char* local_key, const char* remote_key);
  int (*start)(ProviderChannel* channel);
  int (*stop)(ProviderChannel* channel);
  int (*received_packet)(ProviderChannel* channel, int stream_tag, const unsigned char* packet,
                         int length);
  int kind;  // MediaKind
  void* owner;
};

constexpr int kMaxDataProviders = 3;

// Appends a table; -1 (and nothing kept) when three are already registered.
int core_register_data_provider(DataProvider* table);
int core_data_provider_count();
DataProvider* core_data_provider(int index);
