/*
 * Gives engine failures distinct non-zero integers, so a function can return either 0 or one of
 * these codes directly, as AudioPaths::PlayTone does.
 */
#pragma once
// Error codes that VoEBase::LastError() reports after an operation returned -1.
namespace webrtc {

constexpr int VE_CHANNEL_NOT_VALID = 8002;
constexpr int VE_FUNC_NOT_SUPPORTED = 8003;      // API call not supported by this build
constexpr int VE_INVALID_ARGUMENT = 8005;
constexpr int VE_INVALID_PORT_NUMBER = 8006;
constexpr int VE_INVALID_IP_ADDRESS = 8008;
constexpr int VE_ALREADY_SENDING = 8010;
constexpr int VE_INVALID_OPERATION = 8013;
constexpr int VE_CANNOT_SET_SEND_CODEC = 8017;
constexpr int VE_NOT_INITED = 8026;
constexpr int VE_SOCKETS_NOT_INITED = 8027;
constexpr int VE_CODEC_ERROR = 8028;
constexpr int VE_MAX_CHANNELS_REACHED = 8030;
constexpr int VE_EXTERNAL_TRANSPORT_ENABLED = 8033;
constexpr int VE_DTMF_OUTOF_RANGE = 8037;
constexpr int VE_RTP_RTCP_MODULE_ERROR = 8046;
constexpr int VE_AUDIO_DEVICE_MODULE_ERROR = 8047;
// audio_processor.cpp repeats this number as kApmError because it cannot include this header, so
// the two have to change together.
constexpr int VE_APM_ERROR = 8048;
constexpr int VE_SOCKET_ERROR = 9001;
constexpr int VE_BINDING_SOCKET_TO_LOCAL_ADDRESS_FAILED = 9005;
constexpr int VE_BAD_FILE = 10016;
constexpr int VE_INTERFACE_NOT_FOUND = 10018;

}  // namespace webrtc
