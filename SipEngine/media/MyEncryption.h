#pragma once
// The voice engine's external encryption: scrambles every RTP and RTCP packet of the channels it
// is registered on, by the process-wide scrambling settings read afresh for each packet.
#include "deps/voiceengine/include/common_types.h"

class MyEncryption : public webrtc::Encryption {
 public:
  void encrypt(int channel_no, unsigned char* in_data, unsigned char* out_data, int bytes_in,
               int* bytes_out) override;
  void decrypt(int channel_no, unsigned char* in_data, unsigned char* out_data, int bytes_in,
               int* bytes_out) override;
  void encrypt_rtcp(int channel_no, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                    int* bytes_out) override;
  void decrypt_rtcp(int channel_no, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                    int* bytes_out) override;
};
