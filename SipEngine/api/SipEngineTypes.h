#pragma once
// Values shared by the engine facade, its observer and the app.
#include "deps/voiceengine/include/common_types.h"

enum SipEngineState { SipEngineInitialising = 0, SipEngineReady = 1, SipEngineFailed = 2, SipEngineTerminated = 3 };

enum RegistrationState {
  RegistrationNone = 0,
  RegistrationProgress = 1,
  RegistrationOk = 2,
  RegistrationCleared = 3,
  RegistrationFailed = 4,
};

enum SipTransportType { SipTransportUdp = 0, SipTransportTcp = 1, SipTransportTls = 2 };

enum DtmfMode { DtmfRfc2833 = 0, DtmfSipInfo = 1, DtmfBoth = 2 };

enum MediaConnectMode { MediaConnectRelay = 0, MediaConnectIcePair = 1 };

// Filled from a completed call log; lives only during OnCallReport.
struct CallReport {
  char from[128];
  char to[128];
  int status;     // CallStatus
  int direction;  // CallDirection
  int duration;   // s
  unsigned char video;
  char start_date[32];
  char record_file[2048];
  int user_datum;
};

// One codec of the core's lists, as GetAudioCodec and GetVideoCodec fill it.
struct CodecDescription {
  int user_value;  // left as the caller set it
  char name[32];
  int clock_rate;
  int channels;
  int bitrate;
  int is_video;
  unsigned char enabled;
};

// RTCP statistics of the current call's audio channel, as the media engine counts them.
struct CallStatistics : webrtc::CallStatistics {};
