#pragma once
// Types shared by the voice engine's interfaces: codec records, statistics, processing modes,
// and the transport and encryption hooks a host implements.
#include <cstdint>

namespace webrtc {

// Passing kVoEDefault for an optional int argument selects the engine's own choice.
constexpr int kVoEDefault = -1;

enum TraceLevel {
  kTraceNone = 0x0000,
  kTraceStateInfo = 0x0001,
  kTraceWarning = 0x0002,
  kTraceError = 0x0004,
  kTraceCritical = 0x0008,
  kTraceApiCall = 0x0010,
  kTraceDefault = 0x00ff,
  kTraceModuleCall = 0x0020,
  kTraceMemory = 0x0100,
  kTraceTimer = 0x0200,
  kTraceStream = 0x0400,
  kTraceDebug = 0x0800,
  kTraceInfo = 0x1000,
  kTraceAll = 0xffff
};

// Receives every trace line that passes the filter.
class TraceCallback {
 public:
  virtual void Print(TraceLevel level, const char* message, int length) = 0;

 protected:
  virtual ~TraceCallback() = default;
};

// One codec of the engine's list. pacsize is in samples at plfreq; rate in bit/s.
struct CodecInst {
  int pltype;
  char plname[32];
  int plfreq;
  int pacsize;
  int channels;
  int rate;
};

// Receive statistics of a channel (RFC 3550 terms) with the round trip from RTCP and the
// packet and byte counters of both directions.
struct CallStatistics {
  unsigned short fractionLost;  // of 255, since the last report
  unsigned int cumulativeLost;
  unsigned int extendedMax;
  unsigned int jitterSamples;  // interarrival jitter in RTP timestamp units
  int rttMs;
  int bytesSent;
  int packetsSent;
  int bytesReceived;
  int packetsReceived;
};

enum NsModes {
  kNsUnchanged = 0,
  kNsDefault,
  kNsConference,
  kNsLowSuppression,
  kNsModerateSuppression,
  kNsHighSuppression,
  kNsVeryHighSuppression
};

enum AgcModes { kAgcUnchanged = 0, kAgcDefault, kAgcAdaptiveAnalog, kAgcAdaptiveDigital, kAgcFixedDigital };

enum EcModes { kEcUnchanged = 0, kEcDefault, kEcConference, kEcAec, kEcAecm };

enum AecmModes {
  kAecmQuietEarpieceOrHeadset = 0,
  kAecmEarpiece,
  kAecmLoudEarpiece,
  kAecmSpeakerphone,
  kAecmLoudSpeakerphone
};

enum OnHoldModes { kHoldSendAndPlay = 0, kHoldSendOnly, kHoldPlayOnly };

enum StereoChannel { kStereoLeft = 0, kStereoRight, kStereoBoth };

enum TelephoneEventDetectionMethods { kInBand = 0, kOutOfBand = 1, kInAndOutOfBand = 2 };

// Carries a channel's packets when the host replaces the engine's own UDP sockets. Called on the
// engine's threads; returns the bytes sent or a negative value.
class Transport {
 public:
  virtual int SendPacket(int channel, const void* data, int len) = 0;
  virtual int SendRTCPPacket(int channel, const void* data, int len) = 0;

 protected:
  virtual ~Transport() = default;
};

// Rewrites whole RTP and RTCP packets on their way out and in. out_data has room for
// kMaxEncryptedPacketSize bytes, so the output may be longer than the input.
class Encryption {
 public:
  static constexpr int kMaxEncryptedPacketSize = 2048;

  virtual void encrypt(int channel_no, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                       int* bytes_out) = 0;
  virtual void decrypt(int channel_no, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                       int* bytes_out) = 0;
  virtual void encrypt_rtcp(int channel_no, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                            int* bytes_out) = 0;
  virtual void decrypt_rtcp(int channel_no, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                            int* bytes_out) = 0;

 protected:
  virtual ~Encryption() = default;
  Encryption() = default;
};

}  // namespace webrtc
